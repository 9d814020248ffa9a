// Takes one recovery lock as another copy of the program would: prints
// "locked" or the error text; with "hold", keeps the lock until stdin ends.
#include <cstring>
#include <iostream>
#include <string>

#include "evidence_upload/recovery_location.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    auto lock = evidence_upload::open_recovery_lock(argv[1], argv[2]);
    if (!lock) {
        std::cout << lock.error().message << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    if (std::strcmp(argv[3], "hold") == 0) {
        std::string line;
        while (std::getline(std::cin, line)) {}
    }
    return 0;
}
