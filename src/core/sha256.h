#pragma once
// SHA-256 digests as lower-case hex, the form the panel and our files use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace core {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    // Ends the digest; the object must not be updated afterwards.
    std::string finish_hex();
    Sha256Digest finish();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

std::string sha256_hex(std::span<const std::uint8_t> bytes);
Sha256Digest sha256_digest(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace core
