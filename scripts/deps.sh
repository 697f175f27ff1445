#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent:
# apt-get update runs only when something is missing. tzdata gives the tests
# their named time zones (TZ=Europe/Berlin); libclang-rt-19-dev is clang's
# sanitizer runtimes (AddressSanitizer, UBSan and ThreadSanitizer, for
# test.sh's clang builds); lld links test.sh's sanitizer builds; acl gives
# the tests setfacl, time the benchmarks /usr/bin/time; nginx and strace
# run kv through a TLS and HTTP/2 front with its writes refused
# (failing-sendto.sh). Packages given as
# arguments are installed too (fuzz.sh adds libFuzzer's runtime and the
# symbolizer).
set -euo pipefail
packages=(
  build-essential clang-19 libclang-rt-19-dev lld cmake ninja-build pkg-config ccache
  libcurl4-openssl-dev libssl-dev libnghttp2-dev
  nlohmann-json3-dev libyaml-cpp-dev libpugixml-dev libcpp-httplib-dev libutf8proc-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openssl ca-certificates tzdata curl jq acl time nginx strace
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
