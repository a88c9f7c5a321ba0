#!/bin/sh
# Fails when a C++ source of the tree differs from what clang-format makes of
# it (.clang-format); prints the files. Run scripts/format.sh to format them.
set -e
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "Not formatted (run scripts/format.sh):"
  echo "$bad"
  exit 1
fi
echo "Formatting: every C++ source is formatted."
