# shellcheck shell=bash
# The sourcing script sets work, journal, server_url and ports:
# shellcheck disable=SC2154
# It reads now, left, told and unread, set here:
# shellcheck disable=SC2034
# Checks shared by the scripts that run kv many times against the test
# server with a fault injected in each run (failing-allocations.sh,
# failing-sendto.sh): a clock, the wait for connections to settle, and what
# a run of `kv cp` left on the server.
#
# The sourcing script sets `work` (its temporary folder), `journal` (the
# test server's journal file), `server_url` (the test server's own address,
# not the TLS front's) and, with a TLS front, `ports` (tls-front.sh), and
# writes what the server received in a run to $work/sent. `cp_name` is the
# name its runs of cp give their task.

# The time since the machine started, in hundredths of a second, into
# `now`: /proc/uptime, which no change of the date moves.
read_clock() {
  local up rest
  read -r up rest </proc/uptime
  now=$((10#${up/./}))
}
# Hundredths of a second $1 as seconds, e.g. 12.05.
seconds() {
  printf '%d.%02d' "$(($1 / 100))" "$(($1 % 100))"
}

# Waits, for up to 5 s, until neither nginx nor the test server holds a
# connection open (established, being accepted or closed by the other end
# only): nginx may pass a request on after kv has ended, and it is then in
# the journal. Its access log line is written by then too.
wait_quiet() {
  local i
  for ((i = 1; i <= 250; i++)); do
    awk -v ports="$ports" 'NR > 1 && ($4 == "01" || $4 == "03" || $4 == "08") {
        split($2, address, ":"); if (index(ports, ":" address[2] ":")) busy = 1 }
      END { exit busy }' /proc/net/tcp && return 0
    sleep 0.02
  done
  echo "connections to nginx or the test server still open after 5 s" >&2
}

# The tasks the server holds named $cp_name, into `made`: asked of the test
# server itself, not through kv.
made=0
count_made() {
  made="$(curl -sSf -H 'Authorization: Bearer demo-token' "$server_url/api/v2/tasks?all=true" |
    jq --arg name "$cp_name" '[.tasks[] | select(.name == $name)] | length')" ||
    { echo "could not list the test server's tasks" >&2; exit 1; }
}

# The tasks that $work/sent names and the journal before it (its first $1
# bytes) does not: those the server made for this run, whose ids kv read.
new_tasks() {
  local before="$1" id
  while IFS= read -r id; do
    head -c "$before" "$journal" | grep -qF "/tasks/$id" || echo "$id"
  done < <(grep -oE '/tasks/[0-9a-f]{24}' "$work/sent" | cut -c 8- | sort -u)
}

# What a run of cp that ended with status $1, the journal having been $2
# bytes long before it and its standard error in $work/err, left on the
# server (count_made was called before it, or after the run before). A run
# that ended with status 0 made one task; one that ended otherwise made
# none, or removed the one it made. It may leave one only where it made the
# task whole (its sources and destination attached, no removal that
# failed) and then failed, naming the task on its fatal line (task_id=...):
# counted in `told`; or where the server made a task for a POST /tasks
# whose answer kv could not read, so that it never learnt the task's id
# (the journal of the run names no new task): counted in `unread`. Sets
# `left` to what is wrong, or to nothing.
told=0
unread=0
cp_left() {
  local status="$1" before="$2" made_before="$made" ids
  count_made
  local new=$((made - made_before))
  left=""
  if [ "$status" -eq 0 ]; then
    [ "$new" -eq 1 ] || left="ended with status 0 having made $new tasks"
    return
  fi
  [ "$new" -ne 0 ] || return
  ids="$(new_tasks "$before")"
  if [ "$new" -eq 1 ] && [ -z "$ids" ]; then
    unread=$((unread + 1))
  elif [ "$new" -eq 1 ] && [ "$(printf '%s\n' "$ids" | wc -l)" -eq 1 ] &&
    grep -qF "POST /api/v2/tasks/$ids/task_sources" "$work/sent" &&
    grep -qF "POST /api/v2/tasks/$ids/task_destinations" "$work/sent" &&
    ! grep -qF "Can't delete the incomplete task" "$work/err" &&
    tail -n 1 "$work/err" | grep -qE "task_id=$ids( |\$)"; then
    told=$((told + 1))
  else
    left="left $new tasks it made on the server$(grep -F "Can't delete the incomplete task" "$work/err" |
      head -n 1 | sed 's/^/ (/; s/$/)/')"
  fi
}
