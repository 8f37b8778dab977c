#!/usr/bin/env bash
# The nginx site example in front of a real kelpmoor-scores, as an operator
# puts it on the internet, with a throw-away CA and certificate and
# everything on loopback: over HTTPS the game's exchange (availability check,
# then a submission with its one-time token), the table page and the JSON
# table; over plain HTTP the game's own path, and a redirect to HTTPS for
# anything else; on both, the game's challenge and end report reach the
# service. The game's own client over HTTPS: game_https.sh.
#
#   nginx_tls.sh SERVER_BINARY SITE_EXAMPLE
#
# Needs nginx, openssl, curl and base32 (scripts/install-deps.sh installs
# them); without them it is skipped (exit 77).
set -euo pipefail
server=$(realpath "$1")
example=$(realpath "$2")
source "$(dirname "$0")/site.sh"
source "$(dirname "$0")/exchange.sh"
start_site

https="https://$host:$https_port"
plain="http://$host:$http_port"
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

echo "== the game's challenge (GET) and end report (POST) reach the service on both"
# The service may not answer them yet; what counts here is that nginx passes
# them on, which its log shows by the service's address, and turns away
# their other method itself.
service=127.0.0.1:$port
proxied() { # METHOD PATH: the last such request went to the service
    grep "^$1 $2 " "$work/nginx-access.log" | tail -n1 | grep -q " $service\$"
}
for base in "$https" "$plain"; do
    fetch -o /dev/null "$base/api/challenge" || fail "GET /api/challenge through $base"
    proxied GET /api/challenge || fail "GET /api/challenge through $base did not reach the service"
    fetch -o /dev/null --data-binary '' "$base/api/game-end?c=x&hash=00" || fail "an empty POST /api/game-end through $base"
    proxied POST /api/game-end || fail "an empty POST /api/game-end through $base did not reach the service"
    fetch -o /dev/null --data-binary 'ticks=123' "$base/api/game-end?c=x&hash=00" ||
        fail "a tiny POST /api/game-end through $base"
    proxied POST /api/game-end || fail "a tiny POST /api/game-end through $base did not reach the service"
    status=$(fetch -o /dev/null -w '%{http_code}' --data-binary '' "$base/api/challenge")
    [[ $status == 403 ]] || fail "POST /api/challenge through $base was answered $status, not 403"
    status=$(fetch -o /dev/null -w '%{http_code}' "$base/api/game-end")
    [[ $status == 403 ]] || fail "GET /api/game-end through $base was answered $status, not 403"
done

echo "== the browser build and the watch pages over HTTPS"
# The service's own compressed copy goes through as it is; a file without
# one is not compressed by nginx either, however much gzip it is offered.
fetch -D "$work/loader.head" -o "$work/loader.body" -H 'Accept-Encoding: gzip, br' "$https/web/kelpmoor-raid.js" ||
    fail "the browser build's loader"
grep -qi '^content-encoding: br' "$work/loader.head" || fail "the loader came without its Brotli copy: $(cat "$work/loader.head")"
grep -qi '^vary: accept-encoding' "$work/loader.head" || fail "the loader came without Vary"
cmp -s "$work/loader.body" "$work/web/kelpmoor-raid.js.br" || fail "the loader's Brotli copy was changed on the way"
fetch -D "$work/style.head" -o "$work/style.body" -H 'Accept-Encoding: gzip' "$https/web/watch.css" ||
    fail "the browser build's stylesheet"
! grep -qi '^content-encoding' "$work/style.head" || fail "nginx compressed the stylesheet: $(cat "$work/style.head")"
cmp -s "$work/style.body" "$work/web/watch.css" || fail "the stylesheet was changed on the way"
# No game is verified here: the service itself answers 404.
status=$(fetch -o /dev/null -w '%{http_code}' "$https/watch/1")
[[ $status == 404 ]] || fail "the watch page of no game was answered $status"
proxied GET /watch/1 || fail "GET /watch/1 did not reach the service"
status=$(fetch -o /dev/null -w '%{http_code}' "$plain/watch/1")
[[ $status == 301 ]] || fail "a watch page over plain HTTP was answered $status, not a redirect"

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
echo "PASS: through nginx with TLS: availability, submission, replay refused, table page, JSON, pictures; the game's plain-HTTP path and replay upload, limited; redirect to HTTPS; challenge and end report passed on both; the browser build compressed by the service alone"
