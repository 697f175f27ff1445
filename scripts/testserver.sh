# shellcheck shell=bash
# Starts kv-testserver (or another server program that takes --host and
# prints "listening on <URL>" once ready) on loopback for a script that
# sources this file, and stops it when the script ends.
#
#   start_testserver SERVER WORK [OPTION...]
#
# runs SERVER with --host 127.0.0.1 and the options given, its output in
# WORK/server.out and WORK/server.err, and waits until it listens: `url` is
# then its address and `server_pid` its process. On the script's exit the
# server is stopped and WORK removed. A server that ends or does not listen
# within 10 s ends the script with status 1.
server_pid=""
testserver_work=""
stop_testserver() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  [ -z "$testserver_work" ] || rm -rf "$testserver_work"
}

start_testserver() {
  local server="$1" work="$2"
  shift 2
  testserver_work="$work"
  trap stop_testserver EXIT
  "$server" --host 127.0.0.1 "$@" >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url="$(sed -n 's/^listening on //p' "$work/server.out")"
    [ -n "$url" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || { echo "$(basename "$server") ended: $(cat "$work/server.err")" >&2; exit 1; }
    sleep 0.1
  done
  echo "$(basename "$server") did not start listening" >&2
  exit 1
}
