#!/usr/bin/env bash
# Uploads a file of SIZE MiB (default 8) as a reference file through the
# sdk, with kv's client settings (kv-timed-upload), over https to nginx,
# which passes the body on as it comes (request buffering off,
# scripts/tls-front.sh) to a server that reads it at RATE bytes/s
# (kv-slow-reader; default 1,258,291, 1.2 MiB/s): the front holds the upload
# back by its flow control. Once over HTTP/2, once over HTTP/1.1; prints
# each upload's wall time and CPU time. The status is 1 when an upload
# failed, did not go over the protocol asked for, or the server got another
# length than the file's, or when HTTP/2 took more than 3 times the CPU time
# of HTTP/1.1, plus 0.25 s (a client that went round without waiting while
# the front held the body back took 30 times as much).
#
#   scripts/slow-upload.sh KV_TIMED_UPLOAD KV_SLOW_READER [SIZE_MIB] [RATE]
#
# Both programs come from a build of the tests (build/dev/tests/tools/
# kv-timed-upload, build/dev/tests/fake/kv-slow-reader). Needs nginx and the
# openssl command (bash scripts/deps.sh installs them).
set -uo pipefail

upload_bin="${1:?kv-timed-upload}"
reader_bin="${2:?kv-slow-reader}"
size_mib="${3:-8}"
rate="${4:-1258291}"
[[ "$size_mib" =~ ^[1-9][0-9]*$ && "$rate" =~ ^[1-9][0-9]*$ ]] || { echo "SIZE_MIB and RATE are numbers" >&2; exit 2; }
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "nginx is missing: bash scripts/deps.sh installs it" >&2; exit 1; }
command -v openssl >/dev/null || { echo "openssl is missing: bash scripts/deps.sh installs it" >&2; exit 1; }

work="$(mktemp -d)"
# shellcheck source=scripts/testserver.sh
source "$(dirname "$0")/testserver.sh"
# shellcheck source=scripts/tls-front.sh
source "$(dirname "$0")/tls-front.sh"
start_testserver "$reader_bin" "$work" --rate "$rate"
trap 'stop_nginx; stop_testserver' EXIT
start_front_for_kv "$work/kv"

file="$work/upload.xml"
head -c "$((size_mib << 20))" /dev/urandom >"$file"
size="$(stat -c %s "$file")"
echo "uploading $size_mib MiB through nginx (request buffering off) to a server reading $rate bytes/s"

failed=0
declare -A cpu
for protocol in HTTP/2.0 HTTP/1.1; do
  option=()
  [ "$protocol" = HTTP/2.0 ] || option=(--http1.1)
  logged="$(stat -c %s "$work/nginx/access.log")"
  if ! out="$("$upload_bin" "${option[@]}" "$work/kv" "$url" "$file" 2>"$work/err")"; then
    echo "$protocol: the upload failed: $(tail -n 1 "$work/err")"
    failed=1
    continue
  fi
  echo "$protocol: $out"
  line="$(tail -c +"$((logged + 1))" "$work/nginx/access.log")"
  if [ "$line" != "$protocol POST /api/v2/reference_files 200" ]; then
    echo "$protocol: nginx logged '$line'"
    failed=1
  fi
  if [[ "$out" != *" length=$size "* ]]; then
    echo "$protocol: the server got another length than the file's $size bytes"
    failed=1
  fi
  cpu[$protocol]="$(sed -n 's/.* cpu_s=\([0-9.]*\).*/\1/p' <<<"$out")"
done
if [ "$failed" -eq 0 ]; then
  if awk -v h2="${cpu[HTTP/2.0]}" -v h1="${cpu[HTTP/1.1]}" 'BEGIN { exit !(h2 > 3 * h1 + 0.25) }'; then
    echo "HTTP/2 took ${cpu[HTTP/2.0]} s of CPU time, more than 3 times HTTP/1.1's ${cpu[HTTP/1.1]} s"
    failed=1
  fi
fi
exit "$failed"
