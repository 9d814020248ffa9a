#!/usr/bin/env bash
# Checks that every C++ file of the tree is as the repo's .clang-format
# writes it; prints each difference and exits non-zero on one. To mend:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
