#pragma once
// The broken-down local time of an instant, in the computer's time zone.

#include <ctime>

namespace platform {

std::tm local_time(std::time_t time);

}  // namespace platform
