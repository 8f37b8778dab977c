# Sourced, not run: what every script that drives the real game in a real X
# server needs. The caller sets `work` (its scratch folder) first, and its
# EXIT trap is x_finish, or calls x_cleanup, which ends whatever these
# helpers started.

# A caller without its own `fail` gets a plain one.
declare -F fail >/dev/null || fail() {
    echo "FAIL: $*"
    exit 1
}

# x_require TOOL...: without its tools, a test reports itself skipped (77).
x_require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
}

x_pids=()
x_cleanup() {
    local i
    for ((i = ${#x_pids[@]} - 1; i >= 0; i--)); do kill "${x_pids[i]}" 2>/dev/null || true; done
}

# x_finish: the usual EXIT trap: ends the game (game_pid) and what x_*
# started, then removes the scratch folder unless KP_E2E_KEEP is set.
x_finish() {
    [[ -n ${game_pid:-} ]] && kill "$game_pid" 2>/dev/null || true
    x_cleanup
    if [[ -n ${KP_E2E_KEEP:-} ]]; then echo "kept $work"; else rm -rf "$work"; fi
}

# x_start_server [WIDTHxHEIGHT]: an Xvfb of its own, on a display number it
# picks itself so that parallel runs never meet; sets DISPLAY and xvfb_pid.
x_start_server() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    x_pids+=("$xvfb_pid")
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    exec 3>&-
    [[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# x_start_openbox: a window manager with a configuration of its own, so the
# user's openbox settings never matter; sets wm_pid.
x_start_openbox() {
    mkdir -p "$work/xdg"
    XDG_CONFIG_HOME=$work/xdg openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    x_pids+=("$wm_pid")
    for _ in $(seq 100); do
        wmctrl -m >/dev/null 2>&1 && return
        sleep 0.1
    done
    fail "openbox did not start: $(cat "$work/openbox.log")"
}

# x_wait_window PID [TITLE]: waits up to 30 s for the game's window (its
# title a regular expression, the game's own by default); sets `window`.
x_wait_window() {
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --name "${2:-^KelpmoorRaid\$}" 2>/dev/null | head -n1 || true)
        [[ -n $window ]] && return
        kill -0 "$1" 2>/dev/null || fail "the game ended at start: $(tail -n 20 "$work/game.log" 2>/dev/null)"
        sleep 0.1
    done
    fail "no game window appeared"
}

# kp_write_config FILE VALUE...: a Config.cfg as the game writes one, each
# value a line of the game's base-32 text (docs/base32.md); the three flag
# lines as they are, the others padded with "%" to whole five-byte groups.
kp_write_config() {
    python3 - "$@" <<'PY'
import sys
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
def encode(text):
    bits = "".join(f"{b:08b}" for b in text.encode())
    bits = "0" * (-len(bits) % 5) + bits
    return "".join(alphabet[int(bits[i:i + 5], 2)] for i in range(0, len(bits), 5))
path, values = sys.argv[1], sys.argv[2:]
with open(path, "w", newline="") as f:
    for number, value in enumerate(values, 1):
        if number > 3 and value:
            value += "%" * (-len(value) % 5)
        f.write(encode(value) + "\r\n")
PY
}
