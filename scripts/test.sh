#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UBSan)
# and runs every test, then the ThreadSanitizer run of the threaded tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
