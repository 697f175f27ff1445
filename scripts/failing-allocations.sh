#!/usr/bin/env bash
# Runs `kv task list` and `kv task run --progress=false TASKID` against
# `kv-testserver --demo` with their allocations failing on purpose
# (tools/failing_malloc, preloaded): each allocation of a run in turn fails
# once (or every STEP-th one, from the first on); each of the first EARLY
# fails and every one after it; and so does every ON_STEP-th one after
# those (memory that stays short to the end). Every run must end with
# status 0, or with status 1 and a fatal line (`level=fatal` on standard
# error), never by a signal, and never say that memory that ran out was
# another failure (the texts below). Prints each run that does not, then how
# many ran, how they ended and how many failed; the status is 1 when one
# did.
#
#   scripts/failing-allocations.sh KV LIBKV_FAILING_MALLOC KV_TESTSERVER [STEP [EARLY [ON_STEP]]]
#
# KV is kv built without the sanitizers (they replace the allocator the
# library stands in front of), as CI builds it: build/examples/kv-sdk/src/kv
# (scripts/build-example.sh, then its target kv). The library and the test
# server come from any build of the tests, e.g. preset dev-werror: targets
# kv_failing_malloc and kv-testserver. STEP defaults to 1 (every
# allocation), EARLY to 15, ON_STEP to 25.
set -uo pipefail

kv_bin="${1:?kv}"
library="${2:?libkv_failing_malloc.so}"
server_bin="${3:?kv-testserver}"
step="${4:-1}"
early="${5:-15}"
on_step="${6:-25}"
task=65a1b2c3d4e5f60718293a4c

# Memory that ran out told as something else.
misnamed=(
  "the answer's headers are larger than 1 MiB"
  "A memory function failed"
  "not an http or https address"
  "No URL set"
  "cannot set up the transfer"
  "HTTP client unavailable"
  "No authentication method available"
)

work="$(mktemp -d)"
# shellcheck source=scripts/testserver.sh
source "$(dirname "$0")/testserver.sh"
start_testserver "$server_bin" "$work" --demo --token demo-token

runs=0
failed=0
ended_0=0
ended_1=0
said_out_of_memory=0
# Runs kv with KV_FAIL_ALLOCATION=$1 and the rest as its arguments; checks
# how it ended.
check() {
  local setting="$1"
  shift
  runs=$((runs + 1))
  KV_FAIL_ALLOCATION="$setting" LD_PRELOAD="$library" "$kv_bin" -C "$work/kv" --url "$url" \
    --access-token demo-token "$@" >"$work/out" 2>"$work/err"
  local status=$?
  local why=""
  case "$status" in
    0) ended_0=$((ended_0 + 1)) ;;
    1) ended_1=$((ended_1 + 1)) ;;
  esac
  if [ "$status" -eq 1 ] && tail -n 1 "$work/err" | grep -q '^level=fatal .*error="out of memory"'; then
    said_out_of_memory=$((said_out_of_memory + 1))
  fi
  if [ "$status" -gt 128 ]; then
    why="ended by signal $((status - 128))"
  elif [ "$status" -ne 0 ] && ! grep -q '^level=fatal ' "$work/err"; then
    why="status $status without a fatal line"
  elif [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    why="status $status"
  else
    for text in "${misnamed[@]}"; do
      if grep -qF -- "$text" "$work/err"; then
        why="says \"$text\""
        break
      fi
    done
  fi
  if [ -n "$why" ]; then
    failed=$((failed + 1))
    printf 'KV_FAIL_ALLOCATION=%s kv %s: %s: %s\n' "$setting" "$*" "$why" "$(tail -n 1 "$work/err")"
  fi
}

for command in "task list" "task run --progress=false $task"; do
  # shellcheck disable=SC2086 # the command's words
  KV_COUNT_ALLOCATIONS="$work/count" LD_PRELOAD="$library" "$kv_bin" -C "$work/kv" --url "$url" \
    --access-token demo-token $command >/dev/null 2>&1 || { echo "kv $command fails without a failing allocation" >&2; exit 1; }
  total="$(head -n 1 "$work/count")"
  echo "kv $command: $total allocations; failing once: 1, $((1 + step)), ...; failing from then on: 1 to $early, then every ${on_step}th"
  for n in $(seq 1 "$step" "$total"); do
    # shellcheck disable=SC2086
    check "$n" $command
  done
  for n in $(seq 1 "$early") $(seq $((early + 1)) "$on_step" "$total"); do
    # shellcheck disable=SC2086
    check "$n-" $command
  done
done
echo "$runs runs: $ended_0 ended with status 0, $ended_1 with status 1 ($said_out_of_memory of them last saying" \
  "error=\"out of memory\"); $failed failed"
[ "$failed" -eq 0 ]
