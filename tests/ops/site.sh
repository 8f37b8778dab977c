# Sourced, not run: a real kelpmoor-scores on loopback behind the nginx site
# example, as an operator puts it on the internet, with a throw-away CA and a
# certificate it signed for $host. Only the listening addresses, the
# certificate and the service's port are changed in the example; the test
# fails if one of those lines is no longer there to change.
#
# The caller sets `server` (the service's binary) and `example` (the site),
# and calls start_site. The service serves a small browser build from
# `$work/web` (a loader with its Brotli copy, a stylesheet with none).
# Then: `work` (a scratch folder, removed at exit),
# `host`, `http_port`, `https_port`, `ca` (the CA's certificate), `other_ca`
# (a CA that signed nothing), nginx's logs `$work/nginx-access.log` (one
# line a request: method, path, status, the service's address or "-" when
# nginx answered itself) and `$work/nginx-error.log`, the service's
# `$work/server.log`, and `fail` and `fetch` (curl trusting only `ca`).

source "$(dirname "${BASH_SOURCE[0]}")/../server/service.sh"

for tool in nginx openssl curl base32 python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
    [[ -n $nginx_pid ]] && kill -QUIT "$nginx_pid" 2>/dev/null || true
    [[ -n $server_pid ]] && kill -TERM "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do [[ -f $log ]] && { echo "--- $log"; tail -n 15 "$log"; }; done
    exit 1
}

host=scores.kelpmoor.example
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# make_ca NAME: a self-signed CA in $work/NAME.pem and its key in $work/NAME.key.
make_ca() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "/CN=Throw-away $1" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$work/$1.key" -out "$work/$1.pem" 2>>"$work/openssl.log" || fail "openssl could not make the CA $1"
}

start_site() {
    # The service, as the package runs it behind nginx: its own limits off,
    # its clients named by nginx.
    # Its log is there before it starts, for wait_for_port to read at once.
    : >"$work/server.log"
    mkdir "$work/web"
    printf 'var Module = {};\n' >"$work/web/kelpmoor-raid.js"
    printf '\033\007\000 the loader, compressed' >"$work/web/kelpmoor-raid.js.br"
    # Over nginx's gzip_min_length, so nginx would compress it if it could.
    printf 'main{margin:0 auto;max-width:60rem}\n#stage{background:#0C2F45}\n#controls{display:flex}\n' \
        >"$work/web/watch.css"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" \
        --key K --rate-limit 0 --trusted-proxy 127.0.0.1 --web "$work/web" >"$work/server.log" 2>&1 &
    server_pid=$!
    wait_for_port "$work/server.log" "$server_pid"

    make_ca ca
    make_ca other-ca
    ca=$work/ca.pem
    other_ca=$work/other-ca.pem
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$host" \
        -keyout "$work/key.pem" -out "$work/cert.csr" 2>>"$work/openssl.log" ||
        fail "openssl could not make a certificate request"
    printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$host" >"$work/cert.ext"
    openssl x509 -req -in "$work/cert.csr" -CA "$ca" -CAkey "$work/ca.key" -CAcreateserial -days 1 \
        -extfile "$work/cert.ext" -out "$work/cert.pem" 2>>"$work/openssl.log" || fail "openssl could not sign"

    http_port=$(free_port)
    https_port=$(free_port)
    local site=$work/site.conf changed
    sed -e "s|^\(\s*\)listen 80;|\1listen 127.0.0.1:$http_port;|" \
        -e "s|^\(\s*\)listen 443 ssl http2;|\1listen 127.0.0.1:$https_port ssl http2;|" \
        -e '/listen \[::\]/d' \
        -e "s|^\(\s*\)ssl_certificate .*|\1ssl_certificate $work/cert.pem;|" \
        -e "s|^\(\s*\)ssl_certificate_key .*|\1ssl_certificate_key $work/key.pem;|" \
        -e "s|server 127\.0\.0\.1:8080;|server 127.0.0.1:$port;|" \
        "$example" >"$site"
    for changed in "listen 127.0.0.1:$http_port;" "listen 127.0.0.1:$https_port ssl http2;" \
        "ssl_certificate $work/cert.pem;" "ssl_certificate_key $work/key.pem;" "server 127.0.0.1:$port;"; do
        grep -qF "$changed" "$site" || fail "the example has no line to become '$changed'"
    done

    mkdir "$work/tmp"
    local user_line=
    [[ $(id -u) == 0 ]] && user_line="user root root;"
    cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 256; }
http {
    log_format kelpmoor '\$request_method \$uri \$status \$upstream_addr';
    # As Debian's nginx.conf has it, and wider: the site must keep it off
    # where the service compresses for itself.
    gzip on;
    gzip_types *;
    access_log $work/nginx-access.log kelpmoor;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $site;
}
CONF
    nginx -t -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" >"$work/nginx-check.log" 2>&1 ||
        fail "nginx -t: $(cat "$work/nginx-check.log")"
    nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" -g 'daemon off;' >"$work/nginx.log" 2>&1 &
    nginx_pid=$!
    for _ in $(seq 50); do
        curl -s -o /dev/null "http://127.0.0.1:$http_port/" && break
        kill -0 "$nginx_pid" 2>/dev/null || fail "nginx ended at start"
        sleep 0.1
    done
    # nginx logs a request once it has answered it: a test that reads the
    # log from here on must not find this one turn up in it later.
    for _ in $(seq 50); do
        [[ -s $work/nginx-access.log ]] && break
        sleep 0.1
    done
}

# Only the throw-away CA is trusted: this is real TLS, checked.
fetch() {
    curl -sS --max-time 10 --cacert "$ca" --resolve "$host:$https_port:127.0.0.1" \
        --resolve "$host:$http_port:127.0.0.1" -A 'Mozilla/3.0 (compatible; Indy Library)' "$@"
}
