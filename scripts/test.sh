#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UBSan)
# and runs every test, then the ThreadSanitizer run of the threaded tests,
# then builds the programs and libraries at -O2 with warnings as errors
# (preset dev-werror, a build folder of its own, so the dev build stays as it
# is): the optimiser finds warnings the -O0 test build never sees. The test
# programs are left out of that build to keep it short. Last, the example
# project in examples/ is built in a folder of its own, taking the sdk
# through add_subdirectory as another project would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
cmake --preset dev-werror
cmake --build --preset dev-werror --target kv kv-testserver
bash scripts/build-example.sh build/examples
