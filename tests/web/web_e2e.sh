#!/usr/bin/env bash
# The browser build, served by a real kelpmoor-scores with --web: the golden
# games are sent as scores with their replays, verified, and then watched on
# their /watch/ID pages in headless Chromium, which must reach the
# verifier's ends; pictures of the menu and of a game frame must be the
# sim's pictures of the same ticks; a damaged replay must show its message;
# Lighthouse judges the page.
#
#   web_e2e.sh SERVER SIM DATA_DIR SITE_DIR NODE_DIR ARTEFACT_DIR
#
# Needs node, chromium, curl and ImageMagick (scripts/install-deps.sh and
# scripts/web/install-test-tools.sh install them).
set -euo pipefail
server=$(realpath "$1")
sim=$(realpath "$2")
data=$(realpath "$3")
site=$(realpath "$4")
node_dir=$(realpath "$5")
artefacts=$(realpath -m "$6")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/web_service.sh"
source "$here/../ops/exchange.sh"
mkdir -p "$artefacts"
web_start "$server" "$site" "$node_dir"

# Each golden game as a score with its replay, as the game sends them.
verdict() { "$sim" --data "$data" --verify "$1"; }
games=()
id=0
for name in full-game controller exit-question; do
    replay=$here/../replays/$name.kpreplay
    v=$(verdict "$replay")
    score=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["score"])' "$v")
    score_exchange "$base" "WEB$id" "$score"
    status=$(fetch -o /dev/null -w '%{http_code}' -H 'Content-Type: application/x-kelpmoor-replay' \
        --data-binary "@$replay" "$base/api/replays?p=$exchange_token")
    [[ $status == 202 ]] || fail "the upload of $name was answered $status"
    id=$((id + 1))
    for _ in $(seq 600); do
        grep -q " verify replay $id " "$work/server.log" && break
        sleep 0.1
    done
    grep -q " verify replay $id verified" "$work/server.log" || fail "$name was not verified"
    games+=("$(python3 -c 'import json,sys; v=json.loads(sys.argv[1]); print(json.dumps({"id": int(sys.argv[2]), "name": sys.argv[3], "hash": v["hash"], "ticks": v["ticks"], "score": v["score"], "level": v["level"]}))' "$v" "$id" "$name")")
done
fetch "$base/scores?all=1" | grep -q 'href="/watch/1"' || fail "the table has no Watch link for the verified game"

# The menu and a game frame of the full game, as the sim draws the same ticks.
pictures='[{"ticks": 5, "file": "menu.png"}, {"ticks": 900, "file": "game.png"}]'
# A replay cut short: the game's own reader refuses it, in its own words.
head -c 200 "$here/../replays/controller.kpreplay" >"$work/damaged.kpreplay"
reason=$({ "$sim" --data "$data" --verify "$work/damaged.kpreplay" 2>&1 >/dev/null || true; } | sed -n 's/^kelpmoor-sim: [^:]*: //p' | head -n1)
[[ -n $reason ]] || fail "the sim gives no reason for the damaged replay"
python3 - "$work/cases.json" "$pictures" "$work/damaged.kpreplay" "$reason" "${games[@]}" <<'PY'
import json, sys
out, pictures, damaged, reason, *games = sys.argv[1:]
games = [json.loads(g) for g in games]
games[0]["pictures"] = json.loads(pictures)
json.dump({"games": games, "damaged": {"id": games[1]["id"], "reason": reason, "bytes": damaged}}, open(out, "w"))
PY
node "$work/node/watch.mjs" "$base" "$work/cases.json" "$artefacts" ||
    fail "the watch page"

# The same ticks drawn by the sim. The watch page writes "REPLAY" at the
# bottom left; elsewhere every pixel must be the same, and the picture as
# the page scales it must match the sim's scaled alike, within the blur.
mkdir -p "$work/sim"
for ticks_file in "5 menu" "900 game"; do
    read -r ticks file <<<"$ticks_file"
    (cd "$work/sim" && printf 'replay %s %s\nshot %s\n' "$here/../replays/full-game.kpreplay" "$ticks" \
        "$artefacts/sim-$file.png" | "$sim" --data "$data" >/dev/null) || fail "the sim's picture of tick $ticks"
    mask=(-fill black -draw "rectangle 0,560 160,599")
    convert "$artefacts/sim-$file.png" -alpha off "${mask[@]}" "$work/a.png"
    convert "$artefacts/$file.png" -alpha off "${mask[@]}" "$work/b.png"
    differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
    [[ $differing == 0 ]] || fail "the page's $file picture differs from the sim's in $differing pixels"
    size=$(identify -format '%wx%h' "$artefacts/scaled-$file.png")
    scaled_mask=(-fill black -draw "$(awk -v s="${size%x*}" 'BEGIN { f = s / 794; printf "rectangle 0,%d %d,%d", 560 * f, 160 * f, 600 * f }')")
    convert "$artefacts/sim-$file.png" -alpha off -resize "$size!" "${scaled_mask[@]}" "$work/sa.png"
    convert "$artefacts/scaled-$file.png" -alpha off "${scaled_mask[@]}" "$work/sb.png"
    rmse=$({ compare -metric RMSE "$work/sa.png" "$work/sb.png" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p')
    awk -v e="$rmse" 'BEGIN { exit !(e < 0.06) }' || fail "the page's scaled $file picture is off by RMSE $rmse"
    echo "ok   $file picture: same pixels as the sim's; scaled RMSE $rmse"
done
# What the service sends for a watch page, judged by Lighthouse.
node "$work/node/lighthouse.mjs" "$base/watch/1" "$artefacts/lighthouse.json" ||
    fail "Lighthouse on /watch/1"
echo "web e2e: all checks passed"
