/*
 * Converts through localtime_s, whose Windows form takes the destination first.
 */
#include "platform/local_time.h"

namespace platform {

std::tm local_time(std::time_t time) {
    std::tm local{};
    localtime_s(&local, &time);
    return local;
}

}  // namespace platform
