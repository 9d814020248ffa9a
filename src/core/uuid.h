#pragma once
// Random version-4 identifiers: hyphenated on the wire and in most file
// names, 32 lower-case hex digits where a file name asks for that form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class Uuid {
  public:
    static Uuid random_v4();
    // Accepts the hyphenated 36-character form only (either case).
    static std::optional<Uuid> parse(std::string_view text);

    std::string hyphenated() const;  // 8-4-4-4-12, lower case
    std::string simple() const;      // 32 lower-case hex digits
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    bool operator==(const Uuid&) const = default;

  private:
    std::array<std::uint8_t, 16> m_bytes{};
};

}  // namespace core
