# shellcheck shell=bash
# The sourcing script sets work and nginx_bin, and reads ports:
# shellcheck disable=SC2154,SC2034
# A TLS and HTTP/2 front on loopback for a script that sources this file:
# nginx, run in the foreground as one process, everything it writes in
# $work/nginx, passing each request on to a server over http.
#
#   make_certificates DIR   # a CA (DIR/ca.pem) and a certificate for 127.0.0.1
#   start_nginx             # in front of $url, with $work/tls/server.pem
#   start_front_for_kv DIR  # both, the CA trusted by kv's folder DIR
#   stop_nginx
#
# The script sets `work` (its temporary folder) and `nginx_bin` (the nginx
# program) before it starts nginx, and makes the certificates in $work/tls;
# start_nginx then sets `url` to the front's address and `ports` to the
# hexadecimal ports of the front and the server behind it. A client trusts
# the front through DIR/ca.pem.
nginx_pid=""
stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
}

# Makes a CA and, signed by it, a certificate for 127.0.0.1 (its
# subjectAltName) in $1: ca.pem, server.pem and server.key.
make_certificates() {
  local dir="$1"
  local key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  mkdir -p "$dir"
  if ! openssl req -x509 "${key[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 -subj /CN=kv-test-root \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>"$dir/err" ||
    ! openssl req "${key[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" -subj /CN=127.0.0.1 2>"$dir/err" ||
    ! printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$dir/ext.cnf" ||
    ! openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
      -extfile "$dir/ext.cnf" -out "$dir/server.pem" 2>"$dir/err"; then
    echo "openssl could not make the certificates: $(cat "$dir/err")" >&2
    exit 1
  fi
}

# Makes the certificates in $work/tls, puts the CA into certs/CAs/ of kv's
# configuration folder $1, so that kv trusts the front, and starts nginx.
start_front_for_kv() {
  make_certificates "$work/tls"
  mkdir -p "$1/certs/CAs"
  cp "$work/tls/ca.pem" "$1/certs/CAs/test-ca.pem"
  start_nginx
}

# Writes nginx's configuration for port $1, passing on to the server at $2:
# TLS and HTTP/2 on 127.0.0.1:$1; each request goes on as it came (its
# target unchanged, so that the journal shows what kv sent), its body
# whatever its size and as it comes, the answer passed back as it comes.
# The access log tells by which protocol each request came.
write_nginx_conf() {
  local port="$1" upstream="$2" dir="$work/nginx"
  cat >"$dir/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
lock_file $dir/nginx.lock;
error_log $dir/error.log notice;
events {
  worker_connections 256;
}
http {
  log_format protocol '\$server_protocol \$request_method \$request_uri \$status';
  access_log $dir/access.log protocol;
  client_body_temp_path $dir/client_body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $work/tls/server.pem;
    ssl_certificate_key $work/tls/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    client_max_body_size 0;
    location / {
      proxy_pass $upstream;
      proxy_http_version 1.1;
      proxy_set_header Host \$http_host;
      proxy_request_buffering off;
      proxy_buffering off;
    }
  }
}
EOF
}

# Starts nginx in front of the test server (at $url) on a free loopback
# port: it tries ports nothing listens on (below those the system hands out
# for outgoing connections) until nginx can bind one, then waits until nginx
# listens (it writes its pid file once it does). `url` is then its address,
# `ports` the hexadecimal ports of nginx and the test server.
start_nginx() {
  local upstream="$url" port tries waits
  mkdir -p "$work/nginx"
  for tries in $(seq 1 20); do
    port=$((20000 + RANDOM % 12000))
    (: <>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    write_nginx_conf "$port" "$upstream"
    rm -f "$work/nginx/nginx.pid" "$work/nginx/error.log"
    "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
      >"$work/nginx/out" 2>&1 &
    nginx_pid=$!
    for waits in $(seq 1 200); do
      if [ -s "$work/nginx/nginx.pid" ] && (: <>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        url="https://127.0.0.1:$port"
        ports="$(printf ':%04X:%04X:' "$port" "${upstream##*:}")"
        return 0
      fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.05
    done
    local ended="nginx ended"
    kill -0 "$nginx_pid" 2>/dev/null && ended="nginx did not listen within $((waits / 20)) s"
    stop_nginx
    nginx_pid=""
    # Another program took the port meanwhile: the next one.
    grep -q 'Address already in use' "$work/nginx/error.log" "$work/nginx/out" 2>/dev/null && continue
    echo "$ended: $(cat "$work/nginx/out" "$work/nginx/error.log" 2>/dev/null)" >&2
    exit 1
  done
  echo "nginx found no free port in $tries tries" >&2
  exit 1
}
