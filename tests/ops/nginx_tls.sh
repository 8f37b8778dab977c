#!/usr/bin/env bash
# The nginx site example in front of a real kelpmoor-scores, as an operator
# puts it on the internet, with a throw-away self-signed certificate and
# everything on loopback: over HTTPS the game's exchange (availability check,
# then a submission with its one-time token), the table page and the JSON
# table; over plain HTTP the game's own path, and a redirect to HTTPS for
# anything else. Only the listening addresses, the certificate and the
# service's port are changed in the example; the test fails if one of those
# lines is no longer there to change.
#
#   nginx_tls.sh SERVER_BINARY SITE_EXAMPLE
#
# Needs nginx, openssl, curl and base32 (scripts/install-deps.sh installs
# them); without them it is skipped (exit 77).
set -euo pipefail
source "$(dirname "$0")/../server/service.sh"
source "$(dirname "$0")/exchange.sh"

server=$(realpath "$1")
example=$(realpath "$2")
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

# The service, as the package runs it behind nginx: its own limits off, its
# clients named by nginx.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" --key K \
    --rate-limit 0 --trusted-proxy 127.0.0.1 >"$work/server.log" 2>&1 &
server_pid=$!
wait_for_port "$work/server.log" "$server_pid"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "/CN=$host" \
    -addext "subjectAltName=DNS:$host" -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.log" ||
    fail "openssl could not make a certificate"

http_port=$(free_port)
https_port=$(free_port)
site=$work/site.conf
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
user_line=
[[ $(id -u) == 0 ]] && user_line="user root root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 256; }
http {
    access_log $work/nginx-access.log;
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

https="https://$host:$https_port"
plain="http://$host:$http_port"
# Only the throw-away certificate is trusted: this is real TLS, checked.
fetch() {
    curl -sS --max-time 10 --cacert "$work/cert.pem" --resolve "$host:$https_port:127.0.0.1" \
        --resolve "$host:$http_port:127.0.0.1" -A 'Mozilla/3.0 (compatible; Indy Library)' "$@"
}
game=/cgi/version.pl
availability="$game?version&prg=KelpmoorRaid"

echo "== the exchange over HTTPS"
score_exchange "$https" TLSBOB 4321
# The token was taken: the same submission again is refused by the service.
status=$(fetch -o /dev/null -w '%{http_code}' "$https$game?hs&prg=KelpmoorRaid&inf=$inf")
[[ $status != 200 ]] || fail "a used token was accepted again through nginx"

echo "== the table page and the JSON table over HTTPS"
fetch -D "$work/page.head" -o "$work/page.html" "$https$game?prg=KelpmoorRaid&show&type=0" || fail "table page"
grep -q '^HTTP/[0-9.]* 200' "$work/page.head" || fail "table page: $(head -n1 "$work/page.head")"
# Sent without its replay, the row is among the unverified ones.
fetch -o "$work/all.html" "$https/scores?all=1" || fail "the page of all scores"
grep -q TLSBOB "$work/all.html" || fail "the table page lacks the row sent over HTTPS"
grep -qi '^strict-transport-security: max-age=' "$work/page.head" || fail "no Strict-Transport-Security"
fetch "$https/api/scores?limit=5&all=1" | grep -q '"TLSBOB"' || fail "the JSON table lacks the row"
# No byte ranges, however many are asked for.
status=$(fetch -o /dev/null -w '%{http_code}' -H 'Range: bytes=0-1,2-3,4-5' "$https$game?prg=KelpmoorRaid&show&type=0")
[[ $status == 200 ]] || fail "a Range request was answered $status"
# Only GET reaches the service.
status=$(fetch -o /dev/null -w '%{http_code}' -X POST --data x "$https$availability")
[[ $status == 403 ]] || fail "a POST was answered $status, not 403"
status=$(fetch -o /dev/null -w '%{http_code}' "$https/")
[[ $status == 404 ]] || fail "a path of no route was answered $status, not 404"

echo "== the game's path over plain HTTP, its replay's upload too"
score_exchange "$plain" PLAINBOB 1234
for path in /scores /static/header.png; do
    status=$(fetch -o /dev/null -w '%{http_code}' "$https$path")
    [[ $status == 200 ]] || fail "$path over HTTPS was answered $status"
done
fetch "$https/api/scores?limit=5&all=1" | grep -q '"PLAINBOB"' || fail "the row sent over plain HTTP is not in the table"
# Its replay (of another game: the verifier will refuse it, which is not
# what this test looks at) goes the same way.
status=$(fetch -o /dev/null -w '%{http_code}' -H 'Content-Type: application/x-kelpmoor-replay' \
    --data-binary "@$(dirname "$0")/../replays/controller.kpreplay" "$plain/api/replays?p=$exchange_token")
[[ $status == 202 ]] || fail "the replay's upload over plain HTTP was answered $status"
# Uploads are limited per client in nginx too: ten a minute, five at once.
limited=
for _ in $(seq 8); do
    status=$(fetch -o /dev/null -w '%{http_code}' -H 'Content-Type: application/x-kelpmoor-replay' \
        --data-binary x "$plain/api/replays?p=1.2.3")
    [[ $status == 429 ]] && { limited=1; break; }
    [[ $status == 403 ]] || fail "an upload of a forged token was answered $status"
done
[[ -n $limited ]] || fail "nginx did not limit a client's uploads"
location=$(fetch -o /dev/null -w '%{redirect_url}' "$plain/api/scores")
[[ $location == "https://$host/api/scores" ]] || fail "plain HTTP outside the game's path went to '$location'"

# The service writes its log from a thread of its own, a moment after the answer.
stored=0
for _ in $(seq 50); do
    stored=$(grep -c ' submission 200 ' "$work/server.log")
    ((stored >= 2)) && break
    sleep 0.1
done
((stored == 2)) || fail "the service stored $stored submissions, not two"
# The refused POST is logged as an error; nothing else may be (a replay's
# body may be buffered to a file, which nginx notes as a warning).
grep -v 'access forbidden by rule' "$work/nginx-error.log" | grep -q '\[\(error\|crit\|alert\|emerg\)\]' &&
    fail "nginx logged errors"
echo "PASS: through nginx with TLS: availability, submission, replay refused, table page, JSON, pictures; the game's plain-HTTP path and replay upload, limited; redirect to HTTPS"
