#!/usr/bin/env bash
# Load and fault run of kelpmoor-scores on SQLite, on loopback only, every run
# bounded in count and time:
#   1. availability checks (wrk, or our load tool where wrk is missing);
#   2. full two-step submissions (kelpmoor-scores-load);
#   3. the service killed with SIGKILL in the middle of a submission load and
#      started again: every submission answered OK must be in the table, and
#      the database must pass its integrity check.
#
#   run_bench.sh BUILD_DIR            the measured run (use a Release build);
#                                     fails when a figure misses its goal
#   run_bench.sh BUILD_DIR --smoke    a few seconds, figures not judged (the
#                                     tests run this on their sanitizer build)
#
# Goals: availability >= 40000 requests/s, submissions >= 5000/s, p99 < 10 ms
# a request (< 20 ms for a submission's two).
set -euo pipefail
source "$(dirname "$0")/../../tests/server/service.sh"

build=$(realpath "$1")
mode=${2:-full}
server=$build/kelpmoor-scores
load=$build/kelpmoor-scores-load
[[ -x $server && -x $load ]] || { echo "error: build kelpmoor-scores and kelpmoor-scores-load in $build first"; exit 2; }

if [[ $mode == --smoke ]]; then
    check_seconds=2 submit_count=600 submit_seconds=5 kill_after=1.5 crash_seconds=4
else
    check_seconds=10 submit_count=60000 submit_seconds=15 kill_after=3 crash_seconds=8
fi

work=$(mktemp -d)
server_pid=
load_pid=
cleanup() {
    [[ -n $load_pid ]] && kill "$load_pid" 2>/dev/null || true
    [[ -n $server_pid ]] && kill -KILL "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [[ -f $work/server.log ]] && grep -v -E ' (availability|submission) 200 ' "$work/server.log" | tail -n 20
    exit 1
}

# Starts the service on the database in $work, rate limit off; sets port.
start_server() {
    "$server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" --rate-limit 0 \
        >>"$work/server.log" 2>&1 &
    server_pid=$!
    wait_for_port "$work/server.log" "$server_pid" "$1"
}
log_lines() { [[ -f $work/server.log ]] && wc -l <"$work/server.log" || echo 0; }

start_server 1
echo "== availability checks, ${check_seconds}s"
if command -v wrk >/dev/null; then
    wrk -t2 -c16 -d"${check_seconds}s" --timeout 5s --latency \
        "http://127.0.0.1:$port/cgi/version.pl?version&prg=KelpmoorRaid" >"$work/wrk.txt"
    check_rate=$(awk '/^Requests\/sec:/ {printf "%d", $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    # wrk prints units: us, ms or s.
    check_p99=$(python3 -c 'import sys; v=sys.argv[1]; print(float(v[:-2])/1000 if v.endswith("us") else float(v[:-2]) if v.endswith("ms") else float(v[:-1])*1000)' "$p99")
    errors=$(grep -c -E 'Socket errors|Non-2xx' "$work/wrk.txt" || true)
    [[ $errors == 0 ]] || fail "wrk saw errors: $(cat "$work/wrk.txt")"
    echo "wrk: $check_rate requests/s, p99 ${check_p99} ms"
else
    "$load" --port "$port" --check-only --connections 16 --count 10000000 --seconds "$check_seconds" >"$work/check.json"
    check_rate=$(python3 -c 'import json,sys; print(int(json.load(sys.stdin)["requests_per_s"]))' <"$work/check.json")
    check_p99=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["request_p99_ms"])' <"$work/check.json")
    echo "load tool: $check_rate requests/s, p99 ${check_p99} ms"
fi

echo "== full submissions (check + submission), at most $submit_count in ${submit_seconds}s"
"$load" --port "$port" --connections 16 --count "$submit_count" --seconds "$submit_seconds" --prefix S \
    >"$work/submit.json" || fail "submissions failed: $(cat "$work/submit.json")"
cat "$work/submit.json"
read -r submit_rate submit_p99 request_p99 refused < <(python3 -c '
import json, sys
r = json.load(sys.stdin)
print(int(r["submissions_per_s"]), r["submission_p99_ms"], r["request_p99_ms"], r["refused"])' <"$work/submit.json")
[[ $refused == 0 ]] || fail "$refused submissions were refused"

kill -TERM "$server_pid"
wait "$server_pid" || fail "the service did not stop cleanly on SIGTERM"
server_pid=

echo "== SIGKILL in the middle of a submission load, then a restart"
start_server "$(($(log_lines) + 1))"
"$load" --port "$port" --connections 16 --count 10000000 --seconds "$crash_seconds" --prefix K \
    --ok-file "$work/answered-ok.txt" >"$work/crash.json" 2>&1 &
load_pid=$!
sleep "$kill_after"
kill -KILL "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
wait "$load_pid" 2>/dev/null || true  # it fails now: the service is gone
load_pid=
answered=$(wc -l <"$work/answered-ok.txt")
((answered > 0)) || fail "no submission was answered before the kill"
start_server "$(($(log_lines) + 1))"
curl -sf "http://127.0.0.1:$port/api/scores?limit=1" >/dev/null || fail "the restarted service does not answer"
python3 - "$work/scores.db" "$work/answered-ok.txt" <<'PY' || fail "the database lost answered submissions or is damaged"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
check = db.execute("PRAGMA integrity_check").fetchone()[0]
stored = {row[0] for row in db.execute("SELECT name FROM scores WHERE name LIKE 'K%'")}
answered = [line.strip() for line in open(sys.argv[2]) if line.strip()]
missing = [n for n in answered if n not in stored]
print(f"integrity_check: {check}; answered OK before the kill: {len(answered)}; stored: {len(stored)}; missing: {len(missing)}")
sys.exit(0 if check == "ok" and not missing else 1)
PY
kill -TERM "$server_pid"
wait "$server_pid" || fail "the restarted service did not stop cleanly"
server_pid=

# A submission is answered after its commit, and a commit waits for the
# disk: what one flush costs here bounds the submissions' latency.
fsync_figures=$(python3 - "$work" <<'PY'
import os, sys, time
path = os.path.join(sys.argv[1], "fsync-probe")
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
times = []
for _ in range(100):
    os.write(fd, b"x" * 4096)
    start = time.perf_counter()
    os.fsync(fd)
    times.append((time.perf_counter() - start) * 1000)
os.close(fd)
os.unlink(path)
times.sort()
print(f"p50 {times[50]:.2f} ms, p99 {times[98]:.2f} ms")
PY
)

echo "== figures"
echo "availability: $check_rate requests/s (goal 40000), p99 $check_p99 ms"
echo "submissions:  $submit_rate full submissions/s (goal 5000), p99 $submit_p99 ms for both requests (goal 20), $request_p99 ms per request (goal 10)"
echo "disk flush:   $fsync_figures (a submission waits for the commit under way and its own)"
if [[ $mode != --smoke ]]; then
    python3 - "$check_rate" "$check_p99" "$submit_rate" "$request_p99" "$submit_p99" <<'PY' || fail "a figure missed its goal"
import sys
check_rate, check_p99, submit_rate, request_p99, submit_p99 = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
ok = check_rate >= 40000 and submit_rate >= 5000 and check_p99 < 10 and request_p99 < 10 and submit_p99 < 20
sys.exit(0 if ok else 1)
PY
fi
echo "PASS"
