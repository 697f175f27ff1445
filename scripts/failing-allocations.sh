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
# (`level=fatal` on standard error) last that says memory ran out, never by
# a signal, and never say that memory that ran out was another failure (the
# texts below). It must send
# the server no request (method and target, ids aside) that the command's
# clean run, made first, did not send, but for the removal of a task it
# created itself (kv removes what it made when a later step fails); and a
# run that ends with status 0 must print what the clean run printed (ids
# aside): memory that ran out may stop a command, never change what it does.
# A run of `kv cp --no-run` that ended with status 0 made one task on the
# server; one that ended otherwise made none, or removed the one it made
# (the server's tasks of its name are counted after each run). It may leave
# one only where it made the task whole (its sources and destination
# attached, no removal that failed) and then failed, naming the task on its
# fatal line (task_id=...), or where the server made a task for a POST
# /tasks whose answer kv could not read, so that it never learnt the task's
# id (the journal of the run names no new task); both are counted apart.
# Nor may a run take far longer than the command's clean run: its bound is
# 20 times the clean run's time and 5 s at least. A clean run takes 0.03 to
# 0.2 s, so no load brings a sound run near the bound, while a run
# that waits out one of kv's bounds on a transfer that went silent (10 s for
# a TLS handshake, 30 s for an answer), because a failed allocation left the
# transfer going, crosses it. A run still going at twice its bound is
# killed (timeout, which is not preloaded, sends SIGTERM, then SIGKILL 2 s
# later) and fails: a run that hangs costs the sweep 10 s (12 at most), not
# 30 or more.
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
#
#   scripts/failing-allocations.sh --https KV LIBKV_FAILING_MALLOC KV_TESTSERVER [STEP [FIRST [END]]]
#
# runs kv over https and HTTP/2 instead, as it talks to a real server: nginx
# (`bash scripts/deps.sh nginx` installs it) serves TLS on a free loopback
# port with a certificate for 127.0.0.1 from a CA made for the run (the
# openssl command), which kv trusts through certs/CAs/ of its configuration
# folder, and passes each request on to the test server unchanged. A run of
# kv then makes about 240,000 allocations, most of them loading the system's
# trusted roots. Swept are `kv task list`, whose first FIRST allocations each
# fail once (the TLS library's start, the roots' folder and the first of the
# system's roots); every STEP-th allocation of `kv task list`, `kv task run
# --progress=false TASKID` and `kv cp --no-run`, from the first on; and each
# of the last END allocations of each of the three (counted back from its
# clean run's count) and the 25 after them (a run makes a few more or fewer
# than its clean run), failing once. That end is where the first handshake
# ends and kv sends its requests and reads the answers: the TLS library
# takes a read buffer each time it reads records after it gave the last one
# back, and a stride passes over most of those. (With this system's roots
# the handshake's later part, once the roots are loaded, starts 3,100 to
# 3,900 allocations before the end and the first request goes out 410 to
# 1,190 before it: an END of 4000 takes in all of that part. Where kv
# opens a connection of its own for each request that changes the server,
# each connection loads the roots anew: the end is then that of the last
# connection, the first one's being swept in `kv task list`.) The checks
# are those above. STEP defaults to 97 (0: no stride), FIRST to 4500 (0:
# none), END to 2500 (0: no end); FIRST may also be ranges, as
# 1300-1800,3650-3750. The defaults make 19,375 runs (11,877 of them
# without the end); the end alone (STEP 0, FIRST 0) 7,575 runs, which took
# 40 minutes on a machine shared with builds (0.3 s a run); STEP 2000 with
# FIRST 1300-1800,3650-3750 and END 0 about 960 runs, 2 minutes.
#
# With ONLY set (ONLY=cp, say), only the commands whose first word it is are
# swept, in either form.
set -uo pipefail

https=false
if [ "${1:-}" = "--https" ]; then
  https=true
  shift
fi
kv_bin="${1:?kv}"
library="${2:?libkv_failing_malloc.so}"
server_bin="${3:?kv-testserver}"
if $https; then
  step="${4:-97}"
  first="${5:-4500}"
  end="${6:-2500}"
  [[ "$step" =~ ^[0-9]+$ ]] || { echo "STEP is a number, not $step" >&2; exit 2; }
  [[ "$first" =~ ^([0-9]+|[0-9]+-[0-9]+(,[0-9]+-[0-9]+)*)$ ]] ||
    { echo "FIRST is a number or ranges as 1300-1800,3650-3750, not $first" >&2; exit 2; }
  [[ "$end" =~ ^[0-9]+$ ]] || { echo "END is a number, not $end" >&2; exit 2; }
  nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
  [ -x "$nginx_bin" ] || { echo "nginx is missing: bash scripts/deps.sh nginx installs it" >&2; exit 1; }
  command -v openssl >/dev/null || { echo "openssl is missing: bash scripts/deps.sh installs it" >&2; exit 1; }
else
  step="${4:-1}"
  early="${5:-15}"
  on_step="${6:-25}"
fi
# A fatal line that says memory ran out: its error may also name the
# request that could not be made (`POST "URL": out of memory`).
said_it='^level=fatal .*error="([^"\\]|\\.)*out of memory"'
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
server_url="$url"

# The TLS front: nginx in front of the test server.
# shellcheck source=scripts/tls-front.sh
source "$(dirname "$0")/tls-front.sh"
# The clock, the wait for connections to settle, what cp left.
cp_name=failing-allocations
# shellcheck source=scripts/sweep-checks.sh
source "$(dirname "$0")/sweep-checks.sh"

if $https; then
  trap 'stop_nginx; stop_testserver' EXIT
  start_front_for_kv "$work/kv"
fi

# kv and the options every run of it gets.
kv_line=("$kv_bin" -C "$work/kv" --url "$url" --access-token demo-token)
kv() {
  "${kv_line[@]}" "$@"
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
too_slow=0
killed=0
# The bound on a run's time (a run is killed at twice it) and the clean
# run's time, in hundredths of a second: set for each command from its
# clean run.
bound=500
clean_time=0
# Runs kv with KV_FAIL_ALLOCATION=$1 and the rest as its arguments, killing
# it if it takes twice the bound (timeout, itself not preloaded, in the
# foreground so that kv stays in the script's process group); checks how
# long it took, how it ended, what it sent and, when it ended with status
# 0, what it printed.
check() {
  local setting="$1"
  shift
  runs=$((runs + 1))
  local before started now
  before="$(stat -c %s "$journal")"
  read_clock
  started=$now
  timeout --foreground -k 2 "$(seconds $((2 * bound)))" \
    env KV_FAIL_ALLOCATION="$setting" LD_PRELOAD="$library" "${kv_line[@]}" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  read_clock
  local took=$((now - started))
  ! $https || wait_quiet
  sent_since "$before"
  # What a run of cp left on the server.
  local left=""
  [ "$1" != cp ] || cp_left "$status" "$before"
  local why=""
  case "$status" in
    0) ended_0=$((ended_0 + 1)) ;;
    1) ended_1=$((ended_1 + 1)) ;;
  esac
  local last_out_of_memory=false
  if [ "$status" -eq 1 ] && tail -n 1 "$work/err" | grep -qE "$said_it"; then
    said_out_of_memory=$((said_out_of_memory + 1))
    last_out_of_memory=true
  fi
  local unexpected
  unexpected="$(unexpected_requests "$before")"
  local slow=""
  if [ "$took" -gt "$bound" ]; then
    too_slow=$((too_slow + 1))
    slow="more than the bound of $(seconds "$bound") s (the clean run: $(seconds "$clean_time") s)"
  fi
  if [ -n "$slow" ] && [ "$took" -ge $((2 * bound)) ] && { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; }; then
    killed=$((killed + 1))
    why="killed after $(seconds "$took") s, $slow"
  elif [ -n "$slow" ]; then
    why="took $(seconds "$took") s, $slow"
  elif [ "$status" -gt 128 ]; then
    why="ended by signal $((status - 128))"
  elif [ "$status" -ne 0 ] && ! grep -q '^level=fatal ' "$work/err"; then
    why="status $status without a fatal line"
  elif [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    why="status $status"
  elif [ -n "$left" ]; then
    why="$left"
  elif [ -n "$unexpected" ]; then
    why="sent what the clean run did not: $(printf '%s' "$unexpected" | paste -sd ',' -)"
  elif [ "$status" -eq 0 ] && ! without_ids <"$work/out" | cmp -s - "$work/clean.out"; then
    why="ended with status 0 printing what the clean run did not: $(without_ids <"$work/out" |
      diff "$work/clean.out" - | grep '^[<>]' | head -n 4 | paste -sd '|' -)"
  elif [ "$status" -eq 1 ] && ! $last_out_of_memory; then
    why="status 1, its last line not saying that memory ran out$(grep -E '^level=(warning|error) ' "$work/err" |
      tail -n 1 | sed 's/^/ (the last warning: /; s/$/)/')"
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
    local said="(nothing on standard error)"
    [ ! -s "$work/err" ] || said="$(tail -n 1 "$work/err")"
    printf 'KV_FAIL_ALLOCATION=%s kv %s: %s: %s\n' "$setting" "$*" "$why" "$said"
  fi
}

if $https; then
  commands=("task list" "task run --progress=false $weekly_archive"
    "cp --no-run --name failing-allocations cont1/reports kal://primary1/archive")
else
  # The demo's run of restore-check, which ended in error on one node.
  execution="$(kv --json task list-exec "$restore_check" 2>"$work/err" | jq -r '.id' | head -n 1)"
  [ -n "$execution" ] || { echo "no run of the task restore-check: $(cat "$work/err")" >&2; exit 1; }
  commands=("task list" "task run --progress=false $weekly_archive"
    "task processed --processed-nodes error $execution"
    "cp --no-run --name failing-allocations cont1/reports kal://primary1/archive")
fi

# The allocations that fail once in the https sweep of $command, which
# makes $1: every STEP-th, each of the last END and the 25 after them (a
# run may make a few more than the clean run) and, for task list, those of
# FIRST; one a line, in order.
https_settings() {
  local total="$1" range
  {
    [ "$step" -eq 0 ] || seq 1 "$step" "$total"
    [ "$end" -eq 0 ] || seq "$((total > end ? total - end + 1 : 1))" "$((total + 25))"
    if [ "$command" = "task list" ]; then
      for range in ${first//,/ }; do
        [[ "$range" == *-* ]] || range="1-$range"
        seq "${range%-*}" "$((${range#*-} < total ? ${range#*-} : total))"
      done
    fi
  } | sort -n -u
}

# task list comes first and cp last: the tasks cp makes would change what
# task list prints.
for command in "${commands[@]}"; do
  [ -z "${ONLY:-}" ] || [ "${command%% *}" = "$ONLY" ] || continue
  # The clean run: how many allocations it makes, what it sends and prints.
  before="$(stat -c %s "$journal")"
  ! $https || logged="$(stat -c %s "$work/nginx/access.log")"
  read_clock
  started=$now
  # shellcheck disable=SC2086 # the command's words
  KV_COUNT_ALLOCATIONS="$work/count" LD_PRELOAD="$library" kv $command >"$work/out" 2>"$work/err" ||
    { echo "kv $command fails without a failing allocation: $(tail -n 1 "$work/err")" >&2; exit 1; }
  read_clock
  clean_time=$((now - started))
  # A run may take 20 times as long as the clean one, and 5 s at least.
  bound=$((clean_time * 20 > 500 ? clean_time * 20 : 500))
  ! $https || wait_quiet
  sent_since "$before"
  mv "$work/sent.set" "$work/clean.set"
  without_ids <"$work/out" >"$work/clean.out"
  total="$(head -n 1 "$work/count")"
  [ "${command%% *}" != cp ] || count_made
  if $https; then
    # nginx's access log: the protocol, method, target and status of each.
    tail -c +"$((logged + 1))" "$work/nginx/access.log" >"$work/logged"
    if [ ! -s "$work/logged" ] || grep -qv '^HTTP/2.0 ' "$work/logged"; then
      echo "kv $command did not speak HTTP/2 to nginx: $(paste -sd ',' "$work/logged")" >&2
      exit 1
    fi
    https_settings "$total" >"$work/settings"
    which=""
    [ "$step" -eq 0 ] || which="every ${step}th from the first on"
    [ "$end" -eq 0 ] || which="${which:+$which, }each of the last $end and the 25 after"
    if [ "$command" = "task list" ] && [ "$first" != 0 ]; then
      ranges="$first"
      [[ "$first" == *-* ]] || ranges="1 to $first"
      which="$ranges${which:+, $which}"
    fi
    echo "kv $command: $total allocations in $(seconds "$clean_time") s, $(wc -l <"$work/clean.set")" \
      "requests over HTTP/2; a run may take $(seconds "$bound") s; failing once ($(wc -l <"$work/settings") runs):" \
      "${which:-none}"
    while IFS= read -r n; do
      # shellcheck disable=SC2086
      check "$n" $command </dev/null
    done <"$work/settings"
    continue
  fi
  echo "kv $command: $total allocations in $(seconds "$clean_time") s, $(wc -l <"$work/clean.set") requests;" \
    "a run may take $(seconds "$bound") s; failing once: 1, $((1 + step)), ...; failing from then on: 1 to" \
    "$early, then every ${on_step}th"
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
  "that memory ran out); $too_slow took longer than their bound ($killed killed); $told runs of cp made their" \
  "task whole, then failed naming it; $unread left the task the server made for a POST whose answer kv could not" \
  "read; $failed failed"
[ "$failed" -eq 0 ]
