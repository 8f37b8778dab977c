# Sourced, not run: the scripts that start kelpmoor-scores themselves. The
# caller defines `fail`.

# wait_for_port LOG PID [FIRST_LINE]: waits until the service started as PID
# logs where it listens, at or after line FIRST_LINE of LOG (a restart
# appends to the same log); sets `port`.
wait_for_port() {
    local log=$1 pid=$2 first=${3:-1}
    port=
    for _ in $(seq 300); do
        # The service's shell may not have made its log yet.
        port=$({ tail -n +"$first" "$log" 2>/dev/null || true; } |
            sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | tail -n1)
        [[ -n $port ]] && return
        kill -0 "$pid" 2>/dev/null || fail "the service ended at start: $(tail -n 5 "$log")"
        sleep 0.1
    done
    fail "the service did not start listening: $(tail -n 5 "$log")"
}
