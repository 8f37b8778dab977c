# Sourced, not run: what the browser tests share. Makes $work (removed on
# exit with the service), defines `fail` and `fetch`, and:
#   web_start SERVER SITE NODE_DIR: a kelpmoor-scores on a free loopback
#     port serving the browser build in SITE (sets `base`), and the browser
#     scripts copied beside NODE_DIR's npm packages into $work/node.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../server/service.sh"

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [[ -f $work/server.log ]] && { echo "--- server.log"; tail -n 20 "$work/server.log"; }
    exit 1
}
fetch() { curl -sS --max-time 20 "$@"; }

web_start() {
    local server site node_dir
    server=$(realpath "$1") site=$(realpath "$2") node_dir=$(realpath "$3")
    [[ -f $site/kelpmoor-raid.wasm && -f $site/play.html ]] || fail "no browser build in $site (make web)"
    [[ -d $node_dir/node_modules/puppeteer-core ]] || fail "puppeteer-core is not installed in $node_dir"
    # ES modules find their packages from their own folder, not NODE_PATH.
    mkdir "$work/node"
    cp "$here"/*.mjs "$work/node/"
    ln -s "$node_dir/node_modules" "$work/node/node_modules"
    # One verifier beside the service; the sanitizers' shadow memory needs
    # an unlimited address space.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" \
        --verify-memory-mb 0 --web "$site" >"$work/server.log" 2>&1 &
    server_pid=$!
    wait_for_port "$work/server.log" "$server_pid"
    base="http://127.0.0.1:$port"
}
