#!/bin/sh
# Builds and runs the whole test suite; ends with CTest's summary.
set -e
cd "$(dirname "$0")/.."
./scripts/build.sh
cd "${BUILD_DIR:-build}"
unset MOULD_HOST_ACTIONS
ctest --output-on-failure -j"$(nproc)" --timeout 600
