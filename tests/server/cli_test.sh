#!/usr/bin/env bash
# The real kelpmoor-scores binary: --help, bad command lines (message and
# exit status 2), a database or secret file it cannot use (a clear message,
# status 1), the start-up log on SQLite, and a clean stop on SIGTERM.
#
#   cli_test.sh SERVER_BINARY
set -euo pipefail
source "$(dirname "$0")/service.sh"

server=$(realpath "$1")
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill -KILL "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
cd "$work"

"$server" --help >help.txt || fail "--help exited with $?"
for option in --listen --db --key --secret-file --rate-limit --trusted-proxy --threads --network-threads \
    --max-connections --max-per-address --admin-listen --queue-per-address --replay-retention-days \
    --time-slack-seconds --test-game-speed --web --help; do
    grep -q -- "$option" help.txt || fail "--help does not mention $option"
done

expect_status() {
    local want=$1 message=$2
    shift 2
    local status=0
    "$server" "$@" >out.txt 2>err.txt || status=$?
    [[ $status == "$want" ]] || fail "'$*' exited with $status, not $want: $(cat err.txt)"
    grep -q -- "$message" err.txt || fail "'$*' did not say \"$message\": $(cat err.txt)"
}
expect_status 2 "unknown option: --port" --port 80
expect_status 2 "--listen wants HOST:PORT" --listen 8080
expect_status 2 "--key wants one printable character" --key KK
expect_status 2 "--rate-limit wants" --rate-limit -5
expect_status 2 "with KIND one of availability, challenge, game-end, submission, upload, all" --rate-limit table=5
expect_status 2 "--trusted-proxy wants IP addresses" --trusted-proxy localhost
expect_status 2 "--db wants sqlite:PATH or postgresql://" --db mysql://x
expect_status 2 "--secret-file needs a value" --secret-file
expect_status 2 "--web no/such/folder is not a folder" --listen 127.0.0.1:0 --web no/such/folder
printf 'short\n' >short-secret
chmod 600 short-secret
expect_status 1 "shorter than 16 bytes" --listen 127.0.0.1:0 --secret-file short-secret
printf '0123456789abcdef0123\n' >open-secret
chmod 644 open-secret
expect_status 1 "can be read or written by other users; chmod 600 it" --listen 127.0.0.1:0 --secret-file open-secret
expect_status 1 "cannot open the SQLite database" --listen 127.0.0.1:0 --db sqlite:no/such/folder/scores.db
[[ ! -e scores.db ]] || fail "a failed start left a database behind"

# Defaults: sqlite:scores.db in the current folder.
"$server" --listen 127.0.0.1:0 >server.log 2>&1 &
server_pid=$!
wait_for_port server.log "$server_pid"
grep -q 'random secret made for this process' server.log || fail "the log does not say the secret is per process"
grep -q "SQLite scores.db" server.log || fail "the default database is not scores.db: $(cat server.log)"
[[ -f scores.db ]] || fail "scores.db was not made in the current folder"
curl -sf "http://127.0.0.1:$port/cgi/version.pl?version&prg=KelpmoorRaid" | grep -q '^OK|' ||
    fail "no availability answer"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[[ $status == 0 ]] || fail "SIGTERM: exit status $status"
grep -q 'stopping on SIGTERM' server.log && grep -q ' stopped$' server.log || fail "no clean stop in the log"
echo "PASS: help, bad command lines, start-up and SIGTERM"
