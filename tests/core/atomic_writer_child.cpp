// Rewrites one file with large JSON documents for ever, so a test can kill
// it at any instant and look at what is left.
#include <string>

#include "core/json_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (unsigned round = 0;; ++round) {
        char fill = round % 2 == 0 ? 'b' : 'c';
        core::Json doc = {{"fill", std::string(1, fill)}, {"payload", std::string(512 * 1024, fill)}};
        if (!core::write_json_atomically(argv[1], doc).ok()) return 1;
    }
}
