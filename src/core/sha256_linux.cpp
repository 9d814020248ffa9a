// SHA-256 through OpenSSL's digest interface.
#include "core/sha256.h"

#include <cstdlib>
#include <openssl/evp.h>

namespace core {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    // Freeing a null context does nothing, so a State whose allocation failed can be destroyed
    // too.
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    m_state->ctx = EVP_MD_CTX_new();
    if (m_state->ctx == nullptr || EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) != 1) std::abort();
}

// Defaulted here because State is complete only in this file; unique_ptr could not delete it from
// the header. A moved-from object holds no state and must not be updated or finished.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(m_state->ctx, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(m_state->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->ctx, digest.data(), &length);
    return digest;
}

}  // namespace core
