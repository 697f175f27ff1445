#!/usr/bin/env bash
# The main job: installs what is missing, builds kv and the test server
# (preset dev), starts kv-testserver on loopback and runs kv against it in a
# temporary configuration folder: saves an alias, connects through the device
# authorisation flow (the server approves after two polls), reviews the
# connection, reuses the stored session, and clears it; then lists the
# server's demo tasks and runs one, following its execution and its processed
# nodes to the end, lists the executions (each starts before it finishes) and
# runs the task whose runs fail on one node. Every step says what it runs; any
# failure ends the job with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n==> %s\n' "$*"; }
fail() {
  printf 'main job: %s\n' "$*" >&2
  exit 1
}

step "Installing the packages the build needs (scripts/deps.sh)"
bash scripts/deps.sh

step "Building kv and kv-testserver (preset dev)"
cmake --preset dev
cmake --build --preset dev --target kv kv-testserver
kv_bin="$PWD/build/dev/src/kv"
server_bin="$PWD/build/dev/tests/fake/kv-testserver"

work="$(mktemp -d)"
# shellcheck source=scripts/testserver.sh
source scripts/testserver.sh

step "Starting kv-testserver on 127.0.0.1 (device flow approved after 2 polls, demo tasks, a container and a primary pool, request journal)"
start_testserver "$server_bin" "$work" --device-approve-after 2 --demo --token demo-token --journal "$work/journal"
echo "kv-testserver is listening on $url"

config_dir="$work/kv"
# Shows the command line of a kv run with the temporary configuration folder.
show_kv() { printf '\n$ kv --config-dir %s %s\n' "$config_dir" "$*"; }
# Runs kv with the temporary configuration folder, showing the command line;
# its output is kept in $work/out for the checks.
kv() {
  show_kv "$@"
  "$kv_bin" --config-dir "$config_dir" "$@" | tee "$work/out"
}
# The same straight to the screen: on a terminal a live display redraws in
# place.
kv_on_screen() {
  show_kv "$@"
  "$kv_bin" --config-dir "$config_dir" "$@"
}
expect() {
  grep -qF -- "$1" "$work/out" || fail "expected \"$1\" in the output above"
}

step "Saving the alias \"default\" with the server address and its device-flow settings"
kv config save --url "$url" --authorization-endpoint "$url/oauth/device/code" \
  --token-endpoint "$url/oauth/token" --client-id kv --scopes read
expect "DeviceClientID:      kv"

step "Connecting through the device flow (JSON output: the prompt is printed, no browser is opened)"
kv --json config review
expect '"verification_uri": "'
expect '"username": "device-user"'
session_files=("$config_dir"/sessions/*)
[ -f "${session_files[0]}" ] || fail "no session was stored"
echo "stored session: ${session_files[0]#"$work"/} ($(stat -c %a "${session_files[0]}"))"

step "Reviewing the configuration again: the stored session is used, nobody is asked"
kv config review
expect "Username: device-user"
if grep -qF "in a browser" "$work/out"; then fail "the stored session was not used"; fi

step "Clearing the stored session"
kv config clear-session
[ ! -e "${session_files[0]}" ] || fail "the session file is still there"
echo "session removed"

step "Listing the demo tasks (signed in with the access token of the demo user)"
kv --url "$url" --access-token demo-token task list
expect "| 65a1b2c3d4e5f60718293a4b | nightly-backup"
expect "| NUMBER OF TASK(S)        | 3"

step "Running the task weekly-archive and following its execution and every node it processes until it ends"
kv --url "$url" --access-token demo-token task run --processed-nodes all 65a1b2c3d4e5f60718293a4c
expect "[copied] /archive/results-1.csv"
expect "Name: weekly-archive"
expect "Status: done"
grep -qF "PUT /api/v2/tasks/65a1b2c3d4e5f60718293a4c/action/run" "$work/journal" ||
  fail "the journal holds no run request"
echo "server journal: $(grep -c '^GET /api/v2/task_executions/[0-9a-f]*$' "$work/journal") reads of the execution," \
  "$(grep -c '^GET /api/v2/task_executions/.*/processed_nodes' "$work/journal") of its processed nodes"

step "Listing the executions of nightly-backup and weekly-archive: each starts (the time in its id) before it finishes"
for task_id in 65a1b2c3d4e5f60718293a4b 65a1b2c3d4e5f60718293a4c; do
  kv --url "$url" --access-token demo-token task list-exec "$task_id"
  while IFS=$'\t' read -r id finished; do
    [ -n "$finished" ] || fail "execution $id has not finished"
    start=$((16#${id:0:8}))
    [ "$start" -le "$(date -u -d "$finished" +%s)" ] || fail "execution $id starts after it finishes"
    echo "execution $id: started $(date -u -d "@$start" +%FT%TZ), finished $finished"
  done < <("$kv_bin" --config-dir "$config_dir" --url "$url" --access-token demo-token --json \
    task list-exec "$task_id" 2>/dev/null | jq -r '[.id, .finished_at // ""] | @tsv')
done

step "Running the task restore-check: one of its nodes fails, and so does the run"
kv --url "$url" --access-token demo-token task run 65a1b2c3d4e5f60718293a4d
expect "[error] no space left on device - /restore/image.bin"
expect "Status: error"

step "Copying cont1/reports to the primary pool primary1, following the run live"
kv_on_screen --url "$url" --access-token demo-token cp --name reports-copy cont1/reports kal://primary1/archive
grep -qF "POST /api/v2/tasks" "$work/journal" || fail "the journal holds no task creation"
task_id="$("$kv_bin" --config-dir "$config_dir" --url "$url" --access-token demo-token --json task list 2>/dev/null |
  jq -r 'select(.name == "reports-copy") | .id')"
[ -n "$task_id" ] || fail "the task reports-copy is not listed"

step "The status of that run, by the task's id"
kv --url "$url" --access-token demo-token task status "$task_id"
expect "Name: reports-copy"
expect "Status: done"

printf '\nmain job: all steps passed\n'
