#!/usr/bin/env bash
# Builds the example project in examples/ in the folder given (default
# build/examples) as a project of its own: it takes the sdk from this
# checkout through add_subdirectory and passes no option to it. The sdk is
# compiled again there (through ccache when it is installed). Then checks
# what a sub-project must be: the tests and the test server are left out,
# and the generated files stay in the sdk's own build folder. Arguments after
# the folder go to the configure step as they are (test.sh gives the build
# type and warnings as errors there).
#
#   scripts/build-example.sh [BUILD_FOLDER [CMAKE_ARGUMENTS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/examples}"
shift || true

fail() {
  printf 'build-example: %s\n' "$*" >&2
  exit 1
}

cmake -S examples -B "$build" -G Ninja "$@"
cmake --build "$build"
[ -x "$build/list-tasks" ] || fail "$build/list-tasks was not built"
[ -d "$build/kv-sdk/generated/sdk" ] || fail "the generated sdk is not in $build/kv-sdk/generated"
[ ! -e "$build/generated" ] || fail "generated files landed in the example's own build folder"
if ninja -C "$build" -t targets all | grep -qE '^(kv-testserver|kv_test_support):'; then
  fail "the sdk as a sub-project defines test targets"
fi
echo "build-example: $build/list-tasks built against the sdk"
