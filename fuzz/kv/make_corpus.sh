#!/usr/bin/env bash
# Writes the seeds of kv's fuzz targets into fuzz/corpus/<name>/: a few
# real-looking inputs each. Run from anywhere; the files are committed.
set -euo pipefail
corpus="$(cd "$(dirname "$0")/.." && pwd)/corpus"

seed() {  # seed NAME FILE: standard input becomes corpus/NAME/FILE
  mkdir -p "$corpus/$1"
  cat > "$corpus/$1/$2"
}

# The configuration file.
seed config_file full.json <<'JSON'
{
 "version": 1,
 "aliases": {
  "Dev": {
   "url": "http://dev"
  },
  "prod": {
   "device_authorization_endpoint": "https://id/auth",
   "device_token_endpoint": "https://id/token",
   "device_client_id": "kv",
   "device_scopes": [
    "openid",
    "a\u0026b"
   ],
   "url": "https://prod/\u003cx\u003e",
   "username": "ann",
   "password": "pw",
   "access_token": "tok",
   "default_flags": {
    "copy": {"priority": 5.90, "task-md": ["a=1"], "n": 1e2},
    "move": {"R": true}
   }
  }
 }
}
JSON
seed config_file loose.json <<'JSON'
{"VERSION":2,"Aliases":{"default":null,"x":{"URL":"https://kv.example:8443","device_scopes":null,"extra":[1,{"a":null}],"password":7}}}
JSON
printf '{"version":1,"aliases":null}' | seed config_file null_aliases.json
printf '{"aliases":{"sso":{"device_client_id":"kv","device_scopes":[],"url":"https://kv.test"}}}' | seed config_file empty_scopes.json

# Stored device-flow sessions.
printf '{"expires":"2023-11-14T23:13:20.12+01:00","access_token":"at","refresh_token":"rt"}' | seed session_file full.json
printf '{"EXPIRES":"2024-06-01T08:00:00Z","Access_Token":"a\\u00e9\\n","other":[true]}' | seed session_file mixed_case.json
printf '{"expires":"0001-01-01T00:00:00Z"}' | seed session_file zero.json

# Storage-target texts.
for t in 'kal://prim/x?pool=3' 'c2/dir/a b' 'kal-cloud://conn/bucket/dir/' 'kal-nas://nas/sh%20are/x?pool=prim2' \
         's3://b/x' 'c1:data/x?pool=1' '//cont/%C3%A9t%C3%A9/x?pool=a+b&pool=c#frag'; do
  printf '%s' "$t" | seed storage_targets "$(printf '%s' "$t" | md5sum | cut -c1-12)"
done

# Time option values, the first byte choosing the zone.
i=0
for v in '\x00now' '\x01yesterday' '\x022023-07-10 15:04:05 +0200' '\x03Mon 2023-07-10 15:04:05' '\x042023-07-10T15:04:05.5Z' \
         '\x05-1h30m' '\x0223-07-10' '\x013 days ago' '\x06last friday' '\x020000-01-01' '\x0d9999-12-31 23:59:59 GMT+3'; do
  printf "$v" | seed time_option "value_$i"
  i=$((i + 1))
done

# Live display: width, height, flags, then NUL-separated answers.
printf '\x50\x18\x0b{"id":"e1","progress":16,"size_todo":2048,"size_done":512,"nodes_todo":3,"nodes_done":1}\0[{"id":"n1","source_path":"/src/a","destination_path":"/dst/a","status":"copied","size":100,"size_done":100},{"id":"n2","source_path":"/src/b","status":"running","size":1000,"size_done":10}]\0{"id":"e1","progress":32,"size_todo":2048,"size_done":2048,"nodes_todo":3,"nodes_done":3}' | seed live_display terminal_80
printf '\x14\x05\x0b{"progress":16,"size_todo":100,"size_done":200}\0[{"id":"n1","source_path":"/a/very/long/path/that/does/not/fit","status":"error","error":"no space left on device","size":5,"size_done":2}]\0{"progress":64,"size_todo":100,"size_done":50}' | seed live_display narrow_error
printf '\x28\x0a\x0b{"progress":16,"size_todo":3000,"size_done":1000}\0[{"id":"n1","destination_path":"/データ/報告書/夜間コピー/第三四半期の報告書.pdf","status":"progress","size":1000,"size_done":400},{"id":"n2","destination_path":"/cafe\xcc\x81/re\xcc\x81sume\xcc\x81-🎉🎉.txt","status":"copied","size":1000,"size_done":1000}]\0{"progress":32,"size_todo":3000,"size_done":3000}' | seed live_display terminal_40_wide
printf '\x00\x00\x02{"progress":16}\0not json\0{"progress":32,"size_todo":-1,"size_done":9223372036854775807}' | seed live_display pipe_odd
printf '\x28\x03\x0f{"progress":32,"size_todo":1,"size_done":1}' | seed live_display json_mode

# Command lines, arguments separated by NUL bytes.
printf -- '--help' | seed command_line help
printf -- 'task\0list\0--url\0https://kv.test\0--access-token\0tok' | seed command_line task_list
printf -- 'copy\0--no-run\0--url\0https://kv.test\0--access-token\0tok\0kal://cont1/dir\0primary1?pool=2' | seed command_line copy_no_run
printf -- 'config\0save\0--url\0https://kv.test\0-u\0ann\0-p\0pw' | seed command_line config_save
printf -- 'admin\0logs\0--url\0https://kv.test\0--access-token\0t\0-S\0yesterday\0--level\0warn' | seed command_line admin_logs
printf -- 'task\0run\0--url\0https://kv.test\0--access-token\0t\0--progress\0nightly' | seed command_line task_run

# Stored default options: the command's name (first byte), the stored text,
# then the arguments, separated by NUL bytes.
printf '\x00{"priority":5,"R":true,"task-md":["a=1,b=2"],"files-md":["k=v"]}\0--name\0nightly\0src\0dst' | seed stored_defaults copy
printf '\x03{"parallel":"3","n":"x","callback":"y","trigger-md":["t=1"]}\0--task-md\0c=3\0a\0b' | seed stored_defaults mv_bad_kinds
printf '\x01{"priority":1e300,"no-run":true,"comment":null,"priority":-2.5}\0src\0dst' | seed stored_defaults cp_numbers
printf '\x02[1,2]\0a\0b' | seed stored_defaults move_not_object
