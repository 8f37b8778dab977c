#!/usr/bin/env bash
# The game's own HTTP client (the platform's curl session) through the nginx
# site example over HTTPS, to a real kelpmoor-scores on loopback: the score's
# exchange and the replay's upload go through with the certificate checked
# against a throw-away CA given as the game's CA file, and a certificate for
# another host name or from a CA the game was not given is refused with
# nothing sent (tests/ScoresHttpsTest.cpp, run here with the site's
# particulars). Then the game itself: an unusable --score-host or --score-ca
# stops it at start with exit status 2.
#
#   game_https.sh SERVER_BINARY SITE_EXAMPLE TESTS_BINARY GAME_BINARY
#
# Needs nginx, openssl, curl and base32; without them it is skipped (77).
set -euo pipefail
server=$(realpath "$1")
example=$(realpath "$2")
tests=$(realpath "$3")
game=$(realpath "$4")
source "$(dirname "$0")/site.sh"
start_site

echo "== the game's client over HTTPS, and certificates it must refuse"
: >"$work/nginx-access.log"
KP_HTTPS_HOST=$host KP_HTTPS_PORT=$https_port KP_HTTPS_CA=$ca KP_HTTPS_OTHER_CA=$other_ca \
    KP_HTTPS_ACCESS_LOG=$work/nginx-access.log SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$tests" --gtest_filter='ScoresHttps.*' --gtest_brief=1 >"$work/gtest.log" 2>&1 ||
    fail "the game's client over HTTPS: $(grep -v '^\[' "$work/gtest.log" | tail -n 30)"
grep -q '^\[  PASSED  \] 2 tests' "$work/gtest.log" || fail "not both tests ran: $(tail -n 5 "$work/gtest.log")"

# What nginx passed on is exactly the good exchange and the table asked for
# after it: no refused attempt got as far as a request.
expected="GET /cgi/version.pl 200 127.0.0.1:$port
GET /cgi/version.pl 200 127.0.0.1:$port
POST /api/replays 202 127.0.0.1:$port
GET /api/scores 200 127.0.0.1:$port"
[[ $(cat "$work/nginx-access.log") == "$expected" ]] ||
    fail "nginx saw other requests than the good exchange: $(cat "$work/nginx-access.log")"
grep -q ' submission 200 ' "$work/server.log" || fail "the service logged no submission"

echo "== the game refuses what it cannot use at start"
printf 'not a certificate\n' >"$work/not-a-ca.pem"
while IFS='|' read -r what message args; do
    read -ra argv <<<"$args"
    set +e
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
        "$game" "${argv[@]}" >"$work/game.out" 2>"$work/game.err" </dev/null
    status=$?
    set -e
    [[ $status == 2 ]] || fail "$what: exit status $status, not 2: $(cat "$work/game.err")"
    grep -qF "$message" "$work/game.err" || fail "$what: no '$message' in: $(cat "$work/game.err")"
done <<CASES
a scheme other than http and https|the score service is reached by http:// or https:// only|--score-host ftp://$host
a path after the host|may hold only a host name and a port|--score-host https://$host/cgi
a CA file that is not there|cannot be read|--score-host https://$host --score-ca $work/missing.pem
a CA file without a certificate|holds no PEM certificate|--score-host https://$host --score-ca $work/not-a-ca.pem
a CA file for plain HTTP|is plain HTTP|--score-host $host --score-ca $ca
CASES
echo "PASS: the game's client over HTTPS through nginx: exchange and replay upload; wrong host name, untrusted CA and the system's CAs refused with nothing sent; bad --score-host and --score-ca stop the game at start"
