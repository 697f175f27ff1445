#!/usr/bin/env bash
# Checks that includes run only downwards: main, then commands, then the
# domain packages (client, tasks, admin), then the command-line layer (cli)
# and utils, then the sdk. Prints every include that runs the other way and
# ends with status 1 when there is one.
#
#   scripts/check-includes.sh [REPOSITORY_ROOT]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

found=0
# check RULE PATTERN FOLDER_OR_FILE...: the include lines of the C++ files
# under the given places whose included path matches PATTERN.
check() {
  local rule="$1" pattern="$2"
  shift 2
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.h.in' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" "$@" || true)
  if [[ -n "$hits" ]]; then
    printf '%s:\n%s\n' "$rule" "$hits" >&2
    found=1
  fi
}

# Only the commands and main build the application from the commands.
outside_commands=()
for place in src/*; do
  [[ "$place" == src/commands || "$place" == src/main.cpp ]] && continue
  outside_commands+=("$place")
done
check "includes a command outside src/commands and src/main.cpp" 'src/commands/' "${outside_commands[@]}"
# The command-line layer and utils know nothing of the domain or the commands.
check "cli or utils includes a package above it" 'src/(client|tasks|admin|commands)/' src/cli src/utils
# The sdk and its generator stand on their own.
check "sdk or tools includes the kv program" 'src/' sdk tools

if ((found)); then
  echo "includes must run downwards: main, commands, client/tasks/admin, cli/utils, sdk" >&2
  exit 1
fi
echo "includes run downwards"
