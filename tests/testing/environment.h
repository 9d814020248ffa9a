#pragma once
// Setting and clearing the test's own environment variables (and the time
// zone the C runtime reads from TZ) the same way on every system.

#include <cstdlib>
#include <ctime>

namespace testing_support {

inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

inline void reread_time_zone() {
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

}  // namespace testing_support
