#pragma once
// Data that only this user can read back: AES-256-GCM under a random
// 256-bit key kept in a file of mode 0600 in the user's own data folder.
// What the data is bound to (an account, a purpose) goes in as associated
// data: the same key with other associated data does not open it.
//
// The sealed form is one format byte, a 12-byte random nonce, the cipher
// text and the 16-byte tag; the format byte is authenticated as well.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace platform {

struct ProtectionFailure {
    enum class Kind {
        // The data was changed, or sealed under another key or other
        // associated data.
        Mismatch,
        // The key file is missing, unreadable or not a key; or a system call
        // or the cipher failed.
        Other,
    };
    Kind kind = Kind::Other;
    std::string cause;  // a phrase for the caller's sentence: no capital, no period
};

template <class T>
using ProtectionResult = core::Result<T, ProtectionFailure>;

inline constexpr std::size_t protection_key_bytes = 32;
// Bytes a sealed text has beyond its data.
inline constexpr std::size_t protection_overhead_bytes = 1 + 12 + 16;

// Creates the key file on first use: a new key is written to a temporary
// file and moved into place without replacing, so two first uses agree on
// one key (the loser reads the winner's). The folder is created if missing.
ProtectionResult<std::vector<std::uint8_t>> protect_for_user(const std::filesystem::path& key_file,
                                                             std::span<const std::uint8_t> data,
                                                             std::string_view associated);

// Never creates a key: without one nothing could have been sealed.
ProtectionResult<std::vector<std::uint8_t>> unprotect_for_user(const std::filesystem::path& key_file,
                                                               std::span<const std::uint8_t> sealed,
                                                               std::string_view associated);

// The start-up check of the key file, so that a key left readable to
// others does not stay so until the next saved report: closed to them
// again, as every use does. No key is no failure, and none is created. A
// link, a file of another kind or size or another user's key is refused
// and left as it is. (On Windows the key is the system's, and this does
// nothing.)
ProtectionResult<void> restrict_protection_key(const std::filesystem::path& key_file);

}  // namespace platform
