#!/usr/bin/env bash
# Installs what is missing, then builds the example project in examples/ in
# a folder of its own, taking the sdk through add_subdirectory as another
# project would; that same build is the -O2 build with warnings as errors
# (g++): the optimiser finds warnings the -O0 test build never sees. It is
# configured as the dev build without -g (debug information changes no
# warning and costs a third of the compile time), and builds kv too, which a
# sub-project builds when a target names it, so the sdk is compiled once for
# both checks; that kv, built without the sanitizers, is the one the tests
# run under a memory limit.
# Then the test build (AddressSanitizer + UBSan, g++), which runs every test.
# Then the ThreadSanitizer build, with clang 19 and warnings as errors: the
# tests where threads meet, which it runs, and kv and kv-testserver, so the
# libraries, the programs and test programs are also shown to compile
# warning-free with clang, and the code stays buildable by both compilers.
# kv-testserver, which a sub-project leaves out, is built at -O2 with
# warnings as errors with the preset dev-werror (a build folder of its own,
# so the dev build stays as it is). The test programs are left out of the
# optimised builds to keep them short.
# CTest runs twice as many tests at once as this machine gives the script
# cores (nproc: its own, or those it is pinned to), at most 8: most tests
# wait on their servers and the processes they start more than they compute
# (one at a time per core keeps two cores 1.4 busy). The programs that move
# hundreds of MB or start many processes run each case alone
# (tests/CMakeLists.txt). Ninja follows the cores by itself. kv-testserver's
# -O2 build is configured without -g, as the example's is. Each step's time
# is written after it.
set -euo pipefail
cd "$(dirname "$0")/.."
step() {
  local TIMEFORMAT="test.sh: %0R s (user %0U s, system %0S s): $*"
  time "$@"
}
jobs=$(($(nproc) * 2))
[ "$jobs" -le 8 ] || jobs=8
step bash scripts/deps.sh
optimised=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DKV_WERROR=ON)
step bash scripts/build-example.sh build/examples "${optimised[@]}"
step cmake --build build/examples --target kv
step cmake --preset asan -DKV_PLAIN_BINARY="$PWD/build/examples/kv-sdk/src/kv"
step cmake --build --preset asan
step ctest --preset asan -j "$jobs"
step cmake --preset tsan
step cmake --build --preset tsan
step ctest --preset tsan -j "$jobs"
step cmake --preset dev-werror "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
step cmake --build --preset dev-werror --target kv-testserver
