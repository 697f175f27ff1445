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
# Then the test build (AddressSanitizer + UBSan, clang 19, warnings as
# errors), which runs every test: clang compiles it in half the time g++
# takes with both sanitizers. The ThreadSanitizer build, with clang 19 and
# warnings as errors: the tests where threads meet, which it runs, and kv
# and kv-testserver. So the sdk, kv's library and the programs compile
# warning-free with g++ (the -O2 builds) and with clang (the sanitizer
# builds), and the test programs with clang; the code stays buildable by
# both compilers. A g++ build of the test programs does not fit this
# script's time on two cores: every target of the preset dev-werror
# (cmake --build --preset dev-werror) checks them by hand.
# kv-testserver, which a sub-project leaves out, is built at -O2 with
# warnings as errors with the preset dev-werror (a build folder of its own,
# so the dev build stays as it is). The test programs are left out of the
# optimised builds to keep them short. Those two builds run while the
# AddressSanitizer tests run, at the lowest priority (nice 19): the tests
# leave part of the cores idle waiting on their servers and processes, and
# the builds take only what the tests leave. The ThreadSanitizer tests run
# once both builds are done.
# The sanitizer builds have line tables only (-g1), all that the
# sanitizers' reports and a backtrace's file:line need, and are linked with
# lld, a few times faster than ld on their large programs. The sdk generator
# is built once, in the example build, and every other build uses it.
# With clang, the test programs share one precompiled header, and kv_lib
# has one of its own (tests/CMakeLists.txt, src/CMakeLists.txt); g++ builds
# them without (the top CMakeLists.txt).
# CTest runs twice as many tests at once as this machine gives the script
# cores (nproc: its own, or those it is pinned to), at most 8: most tests
# wait on their servers and the processes they start more than they compute
# (one at a time per core keeps two cores 1.4 busy). The programs that move
# hundreds of MB or start many processes run each case alone
# (tests/CMakeLists.txt). Ninja follows the cores by itself. kv-testserver's
# -O2 build is configured without -g, as the example's is. Last, an upload
# of 8 MiB through the sdk of the test build, held back by nginx's flow
# control before a server that reads slowly, over HTTP/2 and HTTP/1.1
# (slow-upload.sh), and the -O2 kv through nginx with its socket writes
# refused (failing-sendto.sh).
# Each step's time is written after it.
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
sdkgen=(-DKV_SDKGEN_HOST_DIR="$PWD/build/examples/kv-sdk/sdkgen-host")
sanitized=("${sdkgen[@]}" -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
step bash scripts/build-example.sh build/examples "${optimised[@]}"
step cmake --build build/examples --target kv
step cmake --preset asan -DKV_PLAIN_BINARY="$PWD/build/examples/kv-sdk/src/kv" "${sanitized[@]}"
step cmake --build --preset asan

# The builds beside the AddressSanitizer tests; their output goes to a log,
# written out once they are done.
other_builds() {
  step cmake --preset tsan "${sanitized[@]}"
  step cmake --build --preset tsan
  step cmake --preset dev-werror "${sdkgen[@]}" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
  step cmake --build --preset dev-werror --target kv-testserver
}
log=build/other-builds.log
# In a process group of its own (set -m), which the trap stops if the tests
# fail.
set -m
(renice -n 19 -p "$BASHPID" >/dev/null; other_builds) >"$log" 2>&1 </dev/null &
builds=$!
set +m
trap 'kill -- "-$builds" 2>/dev/null || true' EXIT
step ctest --preset asan -j "$jobs"
status=0
wait "$builds" || status=$?
trap - EXIT
cat "$log"
[ "$status" -eq 0 ] || { echo "test.sh: the ThreadSanitizer or dev-werror build failed" >&2; exit "$status"; }
step ctest --preset tsan -j "$jobs"
step bash scripts/slow-upload.sh build/asan/tests/tools/kv-timed-upload build/asan/tests/fake/kv-slow-reader
# kv cp through nginx (TLS, HTTP/2) with each of its socket writes refused
# once in turn (EAGAIN, EINTR): no run waits, none leaves a task. strace
# injects the errors; where it may not trace (a sandbox that forbids it),
# the sweep is left out, and said to be.
if strace -f -qq -o /dev/null true 2>/dev/null; then
  step bash scripts/failing-sendto.sh build/examples/kv-sdk/src/kv build/dev-werror/tests/fake/kv-testserver
else
  echo "test.sh: strace cannot trace here: scripts/failing-sendto.sh left out" >&2
fi
