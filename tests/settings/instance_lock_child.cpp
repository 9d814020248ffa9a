// Takes the instance lock as a second copy of the program would. Prints
// "locked" or the error text; with "hold" keeps the lock until stdin ends,
// and with "closing" also marks itself closing, as a copy whose window has
// closed does, until stdin ends.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "settings/app_data.h"

int main(int argc, char** argv) {
    auto lock = settings::acquire_instance_lock();
    if (!lock) {
        std::cout << lock.error().message << std::endl;
        return 1;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    std::optional<core::Result<platform::FileLock>> closing;
    if (mode == "closing") {
        closing.emplace(settings::mark_instance_closing());
        if (!closing->ok()) {
            std::cout << closing->error().message << std::endl;
            return 1;
        }
    }
    std::cout << "locked" << std::endl;
    if (mode == "hold" || mode == "closing") {
        std::string line;
        while (std::getline(std::cin, line)) {}
    }
    return 0;
}
