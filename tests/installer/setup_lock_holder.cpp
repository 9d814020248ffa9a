// Holds the setup lock of the account in its environment from another
// process: takes it, creates the file named by its argument, and keeps it
// until its standard input ends.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "installer/install_job.h"
#include "installer/install_paths.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    auto local = installer::local_app_data();
    if (!local) return 3;
    auto lock = installer::acquire_setup_lock(*local);
    if (!lock) {
        std::cerr << lock.error().message << '\n';
        return 1;
    }
    std::ofstream(argv[1]) << "held\n";
    while (std::getchar() != EOF) {}
    return 0;
}
