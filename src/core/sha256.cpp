/*
 * One-shot hashing: each helper feeds a fresh Sha256 its bytes once and finishes it, so no hashing
 * state is shared between calls.
 */
#include "core/sha256.h"

namespace core {

std::string Sha256::finish_hex() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    // High half first: 0x3A becomes "3a", and 32 bytes fill the 64 reserved characters.
    for (auto b : finish()) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

Sha256Digest sha256_digest(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish_hex();
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish_hex();
}

}  // namespace core
