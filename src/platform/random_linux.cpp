#include "platform/random.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace platform {

void fill_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // getrandom cannot fail once the pool is ready; without it no
            // identifier or key we make would be safe to use.
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace platform
