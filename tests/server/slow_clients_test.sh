#!/usr/bin/env bash
# Slow clients against a real kelpmoor-scores, with slowhttptest from
# loopback, each attack at 1,000 connections or more and bounded in time:
# headers a line a second (Slowloris), a body a few bytes a second, answers
# read a few bytes a second. During each a normal availability request is
# answered within 100 ms; afterwards the service holds no more than a
# handful of connections.
#
#   slow_clients_test.sh SERVER_BINARY LOAD_BINARY
#
# Skipped (exit 77) where slowhttptest is not installed.
set -euo pipefail
source "$(dirname "$0")/service.sh"

server=$(realpath "$1")
load=$(realpath "$2")
command -v slowhttptest >/dev/null || { echo "SKIP: slowhttptest is not installed"; exit 77; }

connections=1500
attack_seconds=10
# Each connection is a descriptor on both sides.
ulimit -n "$(ulimit -Hn)"
(($(ulimit -n) >= 3 * connections)) || { echo "SKIP: ulimit -n allows only $(ulimit -n) descriptors"; exit 77; }

work=$(mktemp -d)
server_pid=
attack_pid=
cleanup() {
    [[ -n $attack_pid ]] && kill "$attack_pid" 2>/dev/null || true
    [[ -n $server_pid ]] && kill -KILL "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [[ -f $work/server.log ]] && grep -v -E ' (availability|submission|table) 200 ' "$work/server.log" | tail -n 20
    exit 1
}

# No cap per address: every attacking connection comes from 127.0.0.1 and
# is to be held, not turned away, so the deadlines are what is tried.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" \
    --rate-limit 0 --max-per-address 0 --max-connections 10000 --admin-listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
server_pid=$!
wait_for_port "$work/server.log" "$server_pid"
admin=$(sed -n 's|.*/healthz and /metrics on 127\.0\.0\.1:\([0-9]*\)$|\1|p' "$work/server.log")
[[ -n $admin ]] || fail "no admin port in the log"
base="http://127.0.0.1:$port"
check="$base/cgi/version.pl?version&prg=KelpmoorRaid"
# A full table, so a slow reader has a real page to read.
"$load" --port "$port" --connections 4 --count 100 --seconds 20 >/dev/null || fail "filling the table failed"

open_connections() {
    curl -sf "http://127.0.0.1:$admin/metrics" |
        sed -n 's/^kelpmoor_scores_connections_open{listener="public"} \([0-9]*\)$/\1/p'
}

# Probes the service while the process $1 lives: an availability request
# on a new connection every 0.1 s, and the open connections from /metrics;
# prints the count of probes, the slowest one in seconds and the most
# connections seen open at once. A probe not answered 200 fails at once.
probe() {
    python3 - "$1" "$port" "$admin" <<'PY'
import os, re, socket, sys, time
pid, port, admin = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
def get(port, target, timeout):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.sendall(b"GET " + target + b" HTTP/1.1\r\nHost: probe\r\nConnection: close\r\n\r\n")
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return data
probes, slowest, peak, last_metrics = 0, 0.0, 0, 0.0
def running():
    try:  # the attack ends as a zombie until the script waits for it
        return open(f"/proc/{pid}/stat").read().split()[2] != "Z"
    except OSError:
        return False
while running():
    start = time.monotonic()
    try:
        answer = get(port, b"/cgi/version.pl?version&prg=KelpmoorRaid", 2)
    except OSError as e:
        print(f"probe failed: {e}"); sys.exit(1)
    took = time.monotonic() - start
    if not answer.startswith(b"HTTP/1.1 200 "):
        print(f"probe answered {answer[:40]!r}"); sys.exit(1)
    probes, slowest = probes + 1, max(slowest, took)
    if time.monotonic() - last_metrics > 0.25:
        last_metrics = time.monotonic()
        m = re.search(rb'^kelpmoor_scores_connections_open\{listener="public"\} (\d+)$', get(admin, b"/metrics", 2), re.M)
        peak = max(peak, int(m.group(1)))
    time.sleep(0.1)
print(probes, f"{slowest:.4f}", peak)
PY
}

# attack NAME SLOWHTTPTEST_ARGS...: runs the attack, probing the service
# while it lasts.
attack() {
    local name=$1
    shift
    echo "== $name: $connections connections for ${attack_seconds}s"
    rm -f "$work/attack.csv"
    nice -n 10 slowhttptest -c "$connections" -r 1000 -l "$attack_seconds" -p 3 -g -o "$work/attack" "$@" >"$work/attack.txt" 2>&1 &
    attack_pid=$!
    local probes slowest peak open
    read -r probes slowest peak < <(probe "$attack_pid") || true
    wait "$attack_pid" || true
    attack_pid=
    [[ -n $peak ]] || fail "$name: $probes"
    [[ -f $work/attack.csv ]] || fail "$name: slowhttptest did not run: $(tail -n 5 "$work/attack.txt")"
    echo "$probes availability requests, the slowest in ${slowest}s; at most $peak connections open at once"
    echo "slowhttptest's count (seconds, closed, pending, connected):" $(cut -d, -f1-4 "$work/attack.csv" | tail -n +2)
    python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 0.1 else 1)' "$slowest" ||
        fail "$name: an availability request took ${slowest}s"
    ((peak >= 1000)) || fail "$name: only $peak connections were open at once"
    # The attack's sockets are gone with it; what the service still holds
    # must go by its deadlines.
    for _ in $(seq 60); do
        open=$(open_connections)
        ((open <= 5)) && break
        sleep 0.25
    done
    ((open <= 5)) || fail "$name: $open connections are still open after the attack"
    echo "afterwards $open connections open"
}

attack "slow headers" -H -i 1 -x 10 -u "$check"
# A GET may declare a body up to the 4 KiB cap; it is read (and refused) or
# its deadline ends it.
attack "slow body" -B -t GET -s 4096 -i 1 -x 10 -u "$check"
attack "slow reading of the answer" -X -k 2 -n 1 -w 10 -y 20 -z 10 \
    -u "$base/cgi/version.pl?prg=KelpmoorRaid&show&type=0"

curl -sf "$check" | grep -q '^OK|' || fail "the service does not answer after the attacks"
curl -sf "http://127.0.0.1:$admin/metrics" | grep '^kelpmoor_scores_connections_timed_out_total'
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[[ $status == 0 ]] || fail "the service exited with $status on SIGTERM"
echo "PASS: slow headers, slow bodies and slow readers held at $connections connections; normal requests answered"
