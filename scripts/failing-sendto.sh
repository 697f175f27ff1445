#!/usr/bin/env bash
# Runs `kv cp --no-run` over https and HTTP/2, as it talks to a real server
# (nginx in front of `kv-testserver --demo`, as failing-allocations.sh
# --https does), with one of its sendto system calls failing on purpose:
# each in turn, once with each of the errors given (strace's syscall
# injection: the call is not made and returns the error). kv's sockets do
# not block, so both errors say "not now": a run must go on, or fail, at
# once. Every run must end with status 0, with status 1 and a fatal line
# last, or with status 2 saying last that a target could not be resolved
# (the server's storage could not be asked), never by a signal; take no
# longer than its bound (20 times the clean
# run's time under strace, 5 s at least: a run that waits out one of kv's
# bounds on a transfer, 30 s for an answer, crosses it; one still going at
# twice the bound is killed and fails); and leave on the server the task it
# made when it ended with status 0, and none when it failed, but one it made
# whole and named on its fatal line (see sweep-checks.sh). Prints each run
# that fails a check, then how many ran, how they ended and how many failed;
# the status is 1 when one did.
#
#   scripts/failing-sendto.sh KV KV_TESTSERVER [ERRORS]
#
# KV is any build of kv (build/dev/src/kv); KV_TESTSERVER the test server
# of any build of the tests. ERRORS defaults to "EAGAIN EINTR". Needs
# strace and nginx (`bash scripts/deps.sh nginx strace` installs them). A
# clean run of cp makes about 20 sendto calls: 40 runs, a minute.
set -uo pipefail

kv_bin="${1:?kv}"
server_bin="${2:?kv-testserver}"
read -r -a errors <<<"${3:-EAGAIN EINTR}"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "nginx is missing: bash scripts/deps.sh nginx installs it" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is missing: bash scripts/deps.sh strace installs it" >&2; exit 1; }
command -v openssl >/dev/null || { echo "openssl is missing: bash scripts/deps.sh installs it" >&2; exit 1; }

work="$(mktemp -d)"
journal="$work/journal"
# shellcheck source=scripts/testserver.sh
source "$(dirname "$0")/testserver.sh"
start_testserver "$server_bin" "$work" --demo --token demo-token --journal "$journal"
server_url="$url"
# shellcheck source=scripts/tls-front.sh
source "$(dirname "$0")/tls-front.sh"
cp_name=failing-sendto
# shellcheck source=scripts/sweep-checks.sh
source "$(dirname "$0")/sweep-checks.sh"

trap 'stop_nginx; stop_testserver' EXIT
start_front_for_kv "$work/kv"

kv_line=("$kv_bin" -C "$work/kv" --url "$url" --access-token demo-token
  cp --no-run --name "$cp_name" cont1/reports kal://primary1/archive)

# The clean run, under strace: its sendto calls, and its time.
logged="$(stat -c %s "$work/nginx/access.log")"
read_clock
started=$now
strace -f -qq -o "$work/trace" -e trace=sendto "${kv_line[@]}" >"$work/out" 2>"$work/err" ||
  { echo "kv cp fails without a failing sendto: $(tail -n 1 "$work/err")" >&2; exit 1; }
read_clock
clean_time=$((now - started))
bound=$((clean_time * 20 > 500 ? clean_time * 20 : 500))
wait_quiet
tail -c +"$((logged + 1))" "$work/nginx/access.log" >"$work/logged"
if [ ! -s "$work/logged" ] || grep -qv '^HTTP/2.0 ' "$work/logged"; then
  echo "kv cp did not speak HTTP/2 to nginx: $(paste -sd ',' "$work/logged")" >&2
  exit 1
fi
count_made
total="$(grep -c 'sendto(' "$work/trace")"
# strace counts the calls of each thread apart: kv's are all on one.
threads="$(grep 'sendto(' "$work/trace" | cut -d ' ' -f 1 | sort -u | wc -l)"
[ "$threads" -eq 1 ] || echo "note: kv made its sendto calls on $threads threads; each thread's count starts at 1" >&2
echo "kv cp --no-run: $total sendto calls in $(seconds "$clean_time") s under strace, $(wc -l <"$work/logged")" \
  "requests over HTTP/2; a run may take $(seconds "$bound") s; failing each once with ${errors[*]}" \
  "($((${#errors[@]} * (total + 2))) runs)"

runs=0
failed=0
ended_0=0
ended_1=0
ended_2=0
too_slow=0
for error in "${errors[@]}"; do
  for ((n = 1; n <= total + 2; n++)); do
    runs=$((runs + 1))
    before="$(stat -c %s "$journal")"
    read_clock
    started=$now
    # timeout signals its whole process group: strace, and kv, which would
    # go on once strace let go of it.
    timeout -k 2 "$(seconds $((2 * bound)))" \
      strace -f -qq -o /dev/null -e trace=sendto -e inject=sendto:error="$error":when="$n" \
      "${kv_line[@]}" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    read_clock
    took=$((now - started))
    wait_quiet
    tail -c +"$((before + 1))" "$journal" >"$work/sent"
    left=""
    cp_left "$status" "$before"
    why=""
    case "$status" in
      0) ended_0=$((ended_0 + 1)) ;;
      1) ended_1=$((ended_1 + 1)) ;;
      2) ended_2=$((ended_2 + 1)) ;;
    esac
    if [ "$took" -gt "$bound" ]; then
      too_slow=$((too_slow + 1))
      why="took $(seconds "$took") s, more than the bound of $(seconds "$bound") s"
    elif [ "$status" -gt 128 ]; then
      why="ended by signal $((status - 128))"
    elif [ "$status" -eq 1 ] && ! tail -n 1 "$work/err" | grep -q '^level=fatal '; then
      why="status 1 without a fatal line last"
    elif [ "$status" -eq 2 ] && ! tail -n 1 "$work/err" | grep -qE "^Can't parse (SOURCE|DESTINATION) '"; then
      why="status 2 without a target it could not resolve last"
    elif [ "$status" -gt 2 ]; then
      why="status $status"
    elif [ -n "$left" ]; then
      why="$left"
    fi
    if [ -n "$why" ]; then
      failed=$((failed + 1))
      said="(nothing on standard error)"
      [ ! -s "$work/err" ] || said="$(tail -n 1 "$work/err")"
      printf 'sendto %d failing with %s: %s: %s\n' "$n" "$error" "$why" "$said"
    fi
  done
done
echo "$runs runs: $ended_0 ended with status 0, $ended_1 with status 1, $ended_2 with status 2; $too_slow took longer than their bound;" \
  "$told made their task whole, then failed naming it; $unread left the task the server made for a POST whose" \
  "answer kv could not read; $failed failed"
[ "$failed" -eq 0 ]
