// Takes the instance lock as a second copy of the program would. Prints
// "locked" or the error text; with "hold" keeps the lock until stdin ends.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "settings/app_data.h"

int main(int argc, char** argv) {
    auto lock = settings::acquire_instance_lock();
    if (!lock) {
        std::cout << lock.error().message << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    if (argc > 1 && std::strcmp(argv[1], "hold") == 0) {
        std::string line;
        while (std::getline(std::cin, line)) {}
    }
    return 0;
}
