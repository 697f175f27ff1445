#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer for SECONDS each (default 60).
#
#   scripts/fuzz.sh [SECONDS]
#
# Installs clang 19, its runtime and llvm-symbolizer when missing, builds the
# fuzz targets with clang, AddressSanitizer and UBSan in build/fuzz
# (FUZZ_BUILD to change), then runs each on a working corpus in
# ${FUZZ_WORK:-$HOME/.cache/kv-fuzz}/<name>/: corpus/ starts as a copy of
# fuzz/corpus/<name>/ and keeps what libFuzzer adds across runs; crash files
# land there too (crash-*, leak-*, timeout-*: an input that runs over 10
# seconds), with each target's log in fuzz.log. Prints a table of each
# target's runs and coverage, and exits 1 when a target failed, naming its
# crash files, or did not build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
root="$PWD"
build="${FUZZ_BUILD:-$root/build/fuzz}"
work="${FUZZ_WORK:-$HOME/.cache/kv-fuzz}"

# The project's own packages (clang 19 among them), then libFuzzer's runtime
# and the symbolizer that gives crash reports their function names.
bash scripts/deps.sh libclang-rt-19-dev llvm-19

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-O1 -g -D_GLIBCXX_ASSERTIONS" \
  -DKV_FUZZ=ON -DKV_SANITIZE=ON >/dev/null
# Every target that builds is run; one that does not is reported.
cmake --build "$build" --target fuzz_targets -j "${FUZZ_JOBS:-6}" -- -k 0 ||
  echo "fuzz.sh: some fuzz targets did not build" >&2
# The targets' executables, as the build names them (fuzz/sdk/fuzz_json).
mapfile -t targets < <(ninja -C "$build" -t query fuzz/fuzz_targets |
  sed -n '/^  input:/,/^  outputs:/p' | sed -n 's/^    \(.*fuzz_[A-Za-z0-9_]*\)$/\1/p' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: there is no fuzz target" >&2
  exit 1
fi

# Stack traces with function names and lines.
symbolizer="$(command -v llvm-symbolizer-19 || echo /usr/lib/llvm-19/bin/llvm-symbolizer)"
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=0
rows=()
for target in "${targets[@]}"; do
  exe="$(basename "$target")"
  name="${exe#fuzz_}"
  bin="$build/$target"
  if [ ! -x "$bin" ]; then
    failed=1
    rows+=("$(printf '%-24s %12s %8s  %s' "$name" - - "NOT BUILT")")
    continue
  fi
  dir="$work/$name"
  mkdir -p "$dir/corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -n "fuzz/corpus/$name"/* "$dir/corpus/" 2>/dev/null || true; fi
  seeds=()
  [ -d "fuzz/regressions/$name" ] && seeds+=("fuzz/regressions/$name")
  echo "fuzz.sh: $exe for ${seconds}s (work folder $dir)"
  # Crash files from an earlier run are kept, but only new ones count.
  before="$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)"
  status=0
  (cd "$dir" && "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/corpus" "${seeds[@]/#/$root/}") >"$dir/fuzz.log" 2>&1 || status=$?
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz.log" | tail -n 1 | grep -o '[0-9]*$' || true)"
  cov="$(grep -o 'cov: [0-9]*' "$dir/fuzz.log" | tail -n 1 | grep -o '[0-9]*$' || true)"
  after="$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)"
  new="$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d' || true)"
  result="ok"
  if [ "$status" -ne 0 ] || [ -n "$new" ]; then
    result="FAILED"
    failed=1
    echo "fuzz.sh: $exe failed (exit $status); log: $dir/fuzz.log" >&2
    [ -n "$new" ] && echo "$new" | sed 's/^/  crash file: /' >&2
  fi
  rows+=("$(printf '%-24s %12s %8s  %s' "$name" "${runs:-?}" "${cov:-?}" "$result")")
done

printf '\n%-24s %12s %8s  %s\n' target runs cov result
printf '%s\n' "${rows[@]}"
exit "$failed"
