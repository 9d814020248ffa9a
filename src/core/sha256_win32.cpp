// SHA-256 through BCrypt. The algorithm provider is opened once for the
// process (mingw-w64's headers lack the pseudo-handles that would spare it).
#include "core/sha256.h"

#include <algorithm>
#include <cstdlib>

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

namespace core {

namespace {

BCRYPT_ALG_HANDLE sha256_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) std::abort();
        return handle;
    }();
    return provider;
}

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    if (!BCRYPT_SUCCESS(BCryptCreateHash(sha256_provider(), &m_state->hash, nullptr, 0, nullptr, 0, 0))) std::abort();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // BCryptHashData takes at most 4 GiB a call.
    while (!bytes.empty()) {
        const auto part = bytes.first(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!BCRYPT_SUCCESS(
                BCryptHashData(m_state->hash, const_cast<PUCHAR>(part.data()), static_cast<ULONG>(part.size()), 0)))
            std::abort();
        bytes = bytes.subspan(part.size());
    }
}

void Sha256::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    if (!BCRYPT_SUCCESS(BCryptFinishHash(m_state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        std::abort();
    return digest;
}

}  // namespace core
