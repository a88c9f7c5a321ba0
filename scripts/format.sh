#!/bin/sh
# Formats every C++ source of the tree in place with clang-format (.clang-format).
set -e
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format -i
