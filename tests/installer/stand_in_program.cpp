// A program to install in place of the real one: it runs until its standard
// input ends, so a test can keep an installed copy running.

#include <cstdio>

int main() {
    while (std::getchar() != EOF) {}
    return 0;
}
