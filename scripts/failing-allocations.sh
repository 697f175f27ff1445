#!/usr/bin/env bash
# Runs a few kv commands against `kv-testserver --demo` with their
# allocations failing on purpose (tools/failing_malloc, preloaded): `kv task
# list`, `kv task run --progress=false TASKID`, `kv task processed
# --processed-nodes error EXECUTIONID` (the demo's run that ended in error)
# and `kv cp --no-run` of the demo's container folder to its primary pool.
# Each allocation of a run in turn fails once (or every STEP-th one, from
# the first on); each of the first EARLY fails and every one after it; and
# so does every ON_STEP-th one after those (memory that stays short to the
# end).
# Every run must end with status 0, or with status 1 and a fatal line
# (`level=fatal` on standard error), never by a signal, and never say that
# memory that ran out was another failure (the texts below). It must send
# the server no request (method and target, ids aside) that the command's
# clean run, made first, did not send, but for the removal of a task it
# created itself (kv removes what it made when a later step fails); and a
# run that ends with status 0 must print what the clean run printed (ids
# aside): memory that ran out may stop a command, never change what it does.
# The server's journal (--journal) tells what each run sent. Prints each run
# that fails a check, then how many ran, how they ended and how many failed;
# the status is 1 when one did.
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
weekly_archive=65a1b2c3d4e5f60718293a4c
restore_check=65a1b2c3d4e5f60718293a4d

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
journal="$work/journal"
# shellcheck source=scripts/testserver.sh
source "$(dirname "$0")/testserver.sh"
start_testserver "$server_bin" "$work" --demo --token demo-token --journal "$journal"

kv() {
  "$kv_bin" -C "$work/kv" --url "$url" --access-token demo-token "$@"
}

# The server's ids (tasks, executions) in a journal or an output, as ID.
without_ids() {
  sed -E 's/[0-9a-f]{24}/ID/g'
}

# What the server received since the journal was $1 bytes long: its lines as
# they are into $work/sent, without ids and each once into $work/sent.set.
sent_since() {
  tail -c +"$(($1 + 1))" "$journal" >"$work/sent"
  without_ids <"$work/sent" | sort -u >"$work/sent.set"
}

# The requests of $work/sent.set that the clean run did not send, less the
# removal of a task that this run created: one whose id the journal names
# first in this run (the server made it for this run's POST /tasks), the
# journal having been $1 bytes long before it.
unexpected_requests() {
  local before="$1" line id
  while IFS= read -r line; do
    if [ "$line" = "DELETE /api/v2/tasks/ID" ]; then
      while IFS= read -r id; do
        if ! grep -q '^POST /api/v2/tasks$' "$work/sent" || head -c "$before" "$journal" | grep -qF "/tasks/$id"; then
          echo "DELETE /api/v2/tasks/$id"
        fi
      done < <(sed -n 's|^DELETE /api/v2/tasks/\([0-9a-f]\{24\}\)$|\1|p' "$work/sent")
    else
      echo "$line"
    fi
  done < <(comm -23 "$work/sent.set" "$work/clean.set")
}

runs=0
failed=0
ended_0=0
ended_1=0
said_out_of_memory=0
# Runs kv with KV_FAIL_ALLOCATION=$1 and the rest as its arguments; checks
# how it ended, what it sent and, when it ended with status 0, what it
# printed.
check() {
  local setting="$1"
  shift
  runs=$((runs + 1))
  local before
  before="$(stat -c %s "$journal")"
  KV_FAIL_ALLOCATION="$setting" LD_PRELOAD="$library" kv "$@" >"$work/out" 2>"$work/err"
  local status=$?
  sent_since "$before"
  local why=""
  case "$status" in
    0) ended_0=$((ended_0 + 1)) ;;
    1) ended_1=$((ended_1 + 1)) ;;
  esac
  if [ "$status" -eq 1 ] && tail -n 1 "$work/err" | grep -q '^level=fatal .*error="out of memory"'; then
    said_out_of_memory=$((said_out_of_memory + 1))
  fi
  local unexpected
  unexpected="$(unexpected_requests "$before")"
  if [ "$status" -gt 128 ]; then
    why="ended by signal $((status - 128))"
  elif [ "$status" -ne 0 ] && ! grep -q '^level=fatal ' "$work/err"; then
    why="status $status without a fatal line"
  elif [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    why="status $status"
  elif [ -n "$unexpected" ]; then
    why="sent what the clean run did not: $(printf '%s' "$unexpected" | paste -sd ',' -)"
  elif [ "$status" -eq 0 ] && ! without_ids <"$work/out" | cmp -s - "$work/clean.out"; then
    why="ended with status 0 printing what the clean run did not: $(without_ids <"$work/out" |
      diff "$work/clean.out" - | grep '^[<>]' | head -n 4 | paste -sd '|' -)"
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

# The demo's run of restore-check, which ended in error on one node.
execution="$(kv --json task list-exec "$restore_check" 2>"$work/err" | jq -r '.id' | head -n 1)"
[ -n "$execution" ] || { echo "no run of the task restore-check: $(cat "$work/err")" >&2; exit 1; }

# task list comes first and cp last: the tasks cp makes would change what
# task list prints.
for command in "task list" "task run --progress=false $weekly_archive" \
  "task processed --processed-nodes error $execution" \
  "cp --no-run --name failing-allocations cont1/reports kal://primary1/archive"; do
  # The clean run: how many allocations it makes, what it sends and prints.
  before="$(stat -c %s "$journal")"
  # shellcheck disable=SC2086 # the command's words
  KV_COUNT_ALLOCATIONS="$work/count" LD_PRELOAD="$library" kv $command >"$work/out" 2>"$work/err" ||
    { echo "kv $command fails without a failing allocation: $(tail -n 1 "$work/err")" >&2; exit 1; }
  sent_since "$before"
  mv "$work/sent.set" "$work/clean.set"
  without_ids <"$work/out" >"$work/clean.out"
  total="$(head -n 1 "$work/count")"
  echo "kv $command: $total allocations, $(wc -l <"$work/clean.set") requests;" \
    "failing once: 1, $((1 + step)), ...; failing from then on: 1 to $early, then every ${on_step}th"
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
