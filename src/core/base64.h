#pragma once
// Base64 (RFC 4648). The decoder is strict: it refuses characters outside
// the alphabet, wrong padding and non-zero trailing bits, so every byte
// string has exactly one accepted text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class Base64Alphabet { Standard, UrlSafe };
enum class Base64Padding { With, Without };

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                          Base64Padding padding = Base64Padding::With);
std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                          Base64Padding padding = Base64Padding::With);

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text,
                                                       Base64Alphabet alphabet = Base64Alphabet::Standard,
                                                       Base64Padding padding = Base64Padding::With);

}  // namespace core
