#!/usr/bin/env bash
# The service on PostgreSQL: a throw-away cluster in a temporary folder
# (Unix socket only, no TCP), the in-process service tests run against it,
# then two real kelpmoor-scores processes sharing it and one secret file.
#
#   postgres_test.sh SERVER_BINARY TEST_BINARY
#
# Skipped (exit 77) where PostgreSQL's server is not installed.
set -euo pipefail
source "$(dirname "$0")/service.sh"

server=$1
tests=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1 || true)
if [[ -z $bindir || ! -x $bindir/initdb ]]; then
    echo "SKIP: PostgreSQL's server is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi

# PostgreSQL refuses to run as root: as root, the cluster runs as the
# postgres user the package made.
as_pg=()
if [[ $(id -u) == 0 ]]; then
    id postgres >/dev/null 2>&1 || { echo "SKIP: no postgres user to run the cluster as"; exit 77; }
    as_pg=(runuser -u postgres --)
fi

work=$(mktemp -d)
pids=()
cluster_up=
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [[ -n $cluster_up ]]; then "${as_pg[@]}" "$bindir/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
    if [[ -n ${KP_PG_KEEP:-} ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do [[ -f $log ]] && { echo "--- $log"; tail -n 30 "$log"; }; done
    exit 1
}

chmod 755 "$work"
# The cluster's own folder: its data, its socket and its log.
mkdir -p "$work/pg/data" "$work/pg/socket"
if [[ ${#as_pg[@]} -gt 0 ]]; then chown -R postgres "$work/pg"; fi
"${as_pg[@]}" "$bindir/initdb" -D "$work/pg/data" -U kelpmoor -A trust --no-sync >"$work/initdb.log" 2>&1 ||
    fail "initdb failed"
# No TCP at all; fsync off, the cluster is thrown away afterwards.
"${as_pg[@]}" "$bindir/pg_ctl" -D "$work/pg/data" -l "$work/pg/postgres.log" -w -t 60 \
    -o "-c listen_addresses='' -k $work/pg/socket -c fsync=off" start >/dev/null ||
    fail "the cluster did not start: $(tail -n 20 "$work/pg/postgres.log")"
cluster_up=1
url="postgresql://kelpmoor@/postgres?host=$work/pg/socket"

echo "== the service tests against PostgreSQL"
KP_TEST_POSTGRES_URL=$url "$tests" --gtest_filter='Stores/*/postgresql' --gtest_brief=1 >"$work/gtest.log" 2>&1 ||
    fail "the service tests failed on PostgreSQL: $(tail -n 40 "$work/gtest.log")"
grep -q 'PASSED' "$work/gtest.log" || fail "no PostgreSQL test ran"
tail -n 3 "$work/gtest.log"

echo "== two instances and two verifier processes sharing the database and the secret"
# They start on an empty database, as a new installation does: the rows the
# in-process tests left (a hundred high scores among them) would push theirs
# off the table's first page.
psql "$url" -q -c "SET client_min_messages TO WARNING" -c "DROP SCHEMA public CASCADE" -c "CREATE SCHEMA public" ||
    fail "could not empty the database for the instances"
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/secret"
chmod 600 "$work/secret"
ports=()
for n in a b; do
    "$server" --listen 127.0.0.1:0 --db "$url" --secret-file "$work/secret" --rate-limit 0 --queue-per-address 0 \
        --verifiers 0 \
        >"$work/server-$n.log" 2>&1 &
    pids+=($!)
    wait_for_port "$work/server-$n.log" "${pids[-1]}"
    ports+=("$port")
done
# Verifier hosts: no listener, only the shared queue; the instances' secret,
# which signs the challenges they check.
for n in 1 2; do
    "$server" --verify-only --db "$url" --secret-file "$work/secret" --verifiers 1 --verify-memory-mb 0 \
        >"$work/verifier-$n.log" 2>&1 &
    pids+=($!)
done
KP_TEST_SCORE_SERVERS="${ports[*]}" KP_TEST_REPLAY="$(dirname "$0")/../replays/controller.kpreplay" \
    "$tests" --gtest_filter='Cluster.*' >"$work/cluster.log" 2>&1 ||
    fail "the two-instance test failed: $(tail -n 40 "$work/cluster.log")"
grep -q '\[  PASSED  \] 3 tests' "$work/cluster.log" || fail "the two-instance tests did not all run: $(tail "$work/cluster.log")"

# Every replay verified, each exactly once, by whichever verifier took it.
sql() { psql "$url" -tAc "$1"; }
for _ in $(seq 600); do
    [[ $(sql "SELECT count(*) FROM replays WHERE state IN (0, 1)") == 0 ]] && break
    sleep 0.5
done
many="FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.name LIKE 'MANY%'"
replays=$(sql "SELECT count(*) $many")
[[ $replays == 200 ]] || fail "$replays replays were queued, not 200"
[[ $(sql "SELECT count(*) $many AND r.state = 2 AND r.attempts = 1") == 200 ]] ||
    fail "not every replay was verified at its first attempt: $(sql "SELECT r.state, r.attempts, r.reason $many AND (r.state <> 2 OR r.attempts <> 1) LIMIT 5")"
[[ $(sql "SELECT count(*) FROM scores WHERE name LIKE 'MANY%' AND verification = 1") == 200 ]] ||
    fail "not all 200 scores are verified"
done_lines=$(cat "$work"/verifier-*.log | grep -c ' verified ')
unique=$(cat "$work"/verifier-*.log | sed -n 's/.*verify replay \([0-9]*\) verified.*/\1/p' | sort -u | wc -l)
[[ $done_lines == "$replays" && $unique == "$replays" ]] ||
    fail "$done_lines verifications logged for $replays replays ($unique distinct)"
for n in 1 2; do
    grep -q ' verified ' "$work/verifier-$n.log" || fail "verifier $n verified nothing"
done
echo "$replays replays verified once each: $(grep -c ' verified ' "$work/verifier-1.log") by one verifier, $(grep -c ' verified ' "$work/verifier-2.log") by the other"

# All four stop cleanly on SIGTERM.
for i in 0 1 2 3; do
    kill -TERM "${pids[$i]}"
    status=0
    wait "${pids[$i]}" || status=$?
    [[ $status == 0 ]] || fail "instance $i exited with $status on SIGTERM"
done
pids=()
for n in server-a server-b verifier-1 verifier-2; do
    grep -q 'stopping on SIGTERM' "$work/$n.log" && grep -q ' stopped$' "$work/$n.log" ||
        fail "$n did not log a clean stop"
    ! grep -q "$(cat "$work/secret")" "$work/$n.log" || fail "$n logged the secret"
done
echo "PASS: the service tests on PostgreSQL; two instances take each token once; two verifiers verify each replay once"
