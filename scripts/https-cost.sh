#!/usr/bin/env bash
# Times kv over https as whole processes, as it talks to a real server:
# `kv task list`, `kv task run --progress=false TASKID` (a run started and
# its execution shown once) and `kv cp --no-run` (a task created with its
# source and destination, not run), each RUNS times (default 30) after 3
# warm-up runs, with hyperfine, against `kv-testserver --demo` behind nginx
# serving TLS and HTTP/2 on loopback (scripts/tls-front.sh): every request
# of a run goes over the one connection kv keeps, unless kv opens others. The
# certificate comes from a CA made for the run, which kv trusts through
# certs/CAs/ of a configuration folder of its own. Prints hyperfine's report
# of each command, then the mean and σ of each in ms; the status is 1 when a
# run of kv failed or a request did not come to nginx over HTTP/2.
#
#   scripts/https-cost.sh KV KV_TESTSERVER [RUNS]
#
# KV is any kv build (e.g. build/dev/src/kv, or another branch's to compare),
# KV_TESTSERVER any build's kv-testserver. Needs hyperfine, jq, nginx and
# the openssl command.
set -uo pipefail

kv_bin="$(realpath "${1:?kv}")"
server_bin="$(realpath "${2:?kv-testserver}")"
runs="${3:-30}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "RUNS is a number, not $runs" >&2; exit 2; }
for tool in hyperfine jq openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "nginx is missing: bash scripts/deps.sh nginx installs it" >&2; exit 1; }
weekly_archive=65a1b2c3d4e5f60718293a4c

work="$(mktemp -d)"
# shellcheck source=scripts/testserver.sh
source "$(dirname "$0")/testserver.sh"
# shellcheck source=scripts/tls-front.sh
source "$(dirname "$0")/tls-front.sh"
start_testserver "$server_bin" "$work" --demo --token demo-token
trap 'stop_nginx; stop_testserver' EXIT
start_front_for_kv "$work/kv"

kv_line="$(printf '%q ' "$kv_bin" -C "$work/kv" --url "$url" --access-token demo-token)"
names=("task list" "task run" "cp --no-run")
commands=("task list" "task run --progress=false $weekly_archive"
  "cp --no-run --name https-cost cont1/reports kal://primary1/archive")
for i in "${!names[@]}"; do
  hyperfine --shell=none --style basic --runs "$runs" --warmup 3 --export-json "$work/run-$i.json" \
    --command-name "kv ${names[$i]}" "$kv_line${commands[$i]}" || exit 1
done

not_http2="$(grep -cv '^HTTP/2.0 ' "$work/nginx/access.log" || true)"
if [ "$not_http2" -ne 0 ]; then
  echo "$not_http2 requests did not come to nginx over HTTP/2: $(grep -v '^HTTP/2.0 ' "$work/nginx/access.log" |
    head -n 3 | paste -sd ',' -)" >&2
  exit 1
fi

echo
echo "kv over https (TLS and HTTP/2 through nginx), $runs runs each: $kv_bin"
for i in "${!names[@]}"; do
  jq -r --arg name "kv ${names[$i]}" \
    'def ms: . * 10000 | round / 10;
      .results[0] | "\($name): mean \(.mean | ms) ms, σ \(.stddev | ms) ms (min \(.min | ms), max \(.max | ms))"' \
    "$work/run-$i.json"
done
