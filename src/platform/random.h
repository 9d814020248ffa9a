#pragma once
// The system's random source (getrandom).

#include <cstdint>
#include <span>

namespace platform {

// Fills `out` with cryptographically secure random bytes. Blocks only until
// the kernel's pool is first initialised.
void fill_random(std::span<std::uint8_t> out);

}  // namespace platform
