#!/usr/bin/env bash
# The high-score service's Debian package, built by CPack from the Release
# tree beside the game's: listed part by part, installed with dpkg into a
# throw-away root (where its maintainer scripts make the system user, the
# token secret and the unit's enabling link), its unit checked with
# systemd-analyze verify and security (the exposure figure is printed), the
# installed binary started with the unit's own command line for the game's
# exchange (under strace, where installed, whose calls must all pass the
# unit's system-call filter), then purged; lintian must report neither
# errors nor warnings.
#
#   scores_package.sh RELEASE_TREE
#
# Needs root (dpkg), cpack, lintian, systemd-analyze, systemd-sysusers, curl
# and base32; without them it reports itself skipped (exit 77).
set -euo pipefail

tree=$(realpath "$1")
source "$(dirname "$0")/../server/service.sh"
source "$(dirname "$0")/../ops/exchange.sh"

[[ $(id -u) == 0 ]] || { echo "SKIP: dpkg --root needs root"; exit 77; }
for tool in cpack dpkg dpkg-deb lintian systemd-analyze systemd-sysusers deb-systemd-helper curl base32; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done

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

# The game's package too: the service's verifier re-runs games with its data.
(cd "$tree" && cpack -G DEB -B "$work/out" -D "CPACK_COMPONENTS_ALL=Unspecified;debian-executable;kelpmoor-scores") \
    >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/kelpmoor-scores_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no kelpmoor-scores package: $(ls "$work/out")"
deb=${debs[0]}
echo "built $(basename "$deb")"

echo "== contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; s| -> .*||' >"$work/list"
for path in usr/sbin/kelpmoor-scores lib/systemd/system/kelpmoor-scores.service \
    usr/lib/sysusers.d/kelpmoor-scores.conf etc/default/kelpmoor-scores \
    usr/share/man/man8/kelpmoor-scores.8.gz usr/share/doc/kelpmoor-scores/examples/nginx-site.conf \
    usr/share/doc/kelpmoor-scores/copyright usr/share/doc/kelpmoor-scores/changelog.gz \
    usr/libexec/kelpmoor-scores/kelpmoor-verify usr/share/kelpmoor-scores/static/header.png \
    usr/share/kelpmoor-scores/static/header@2x.png usr/share/kelpmoor-scores/static/favicon.png; do
    grep -qxF "$path" "$work/list" || fail "the package lacks $path"
done
! grep -qE '^usr/(games|share/kelpmoor-raid)|kelpmoor-raid$' "$work/list" || fail "the game's files are in the service's package"
control=$(dpkg-deb -f "$deb" Package Source Section Depends)
echo "$control"
[[ $control == *"Source: kelpmoor-raid"* ]] || fail "the package does not name the game's source"
[[ $control == *libsqlite3-0* && $control == *libssl3* ]] || fail "the dependencies were not computed from the libraries"
[[ $control == *"systemd | systemd-standalone-sysusers"* ]] || fail "no dependency for systemd-sysusers"
[[ $control == *"kelpmoor-raid (= "* ]] || fail "no dependency on the game, whose data the verifier needs"
# The verifier is the game's own core (linked with the game's libraries,
# though it opens no window); the service itself is not.
[[ $control != *libasan* && $control != *libubsan* ]] || fail "the package carries the sanitizers"
deps=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/sbin/kelpmoor-scores >"$work/service-binary" && ldd "$work/service-binary" 2>&1 || true)
[[ $deps != *libSDL* ]] || fail "the service itself links the game's libraries"
[[ $(dpkg-deb -I "$deb" conffiles) == /etc/default/kelpmoor-scores ]] || fail "the options file is not a conffile"

echo "== installed into a throw-away root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# The maintainer scripts run here with DPKG_ROOT set, which they honour.
game_debs=("$work"/out/kelpmoor-raid_*.deb)
dpkg --root="$root" --force-script-chrootless --force-depends --log="$work/dpkg.log" -i "${game_debs[0]}" "$deb" \
    >"$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' kelpmoor-scores) == "install ok installed" ]] ||
    fail "the package is not configured: $(cat "$work/install.log")"
IFS=: read -r _ _ uid gid _ home shell < <(grep '^_kelpmoor-scores:' "$root/etc/passwd") ||
    fail "no system user in the root's /etc/passwd"
((uid < 1000)) || fail "the user is no system user (uid $uid)"
[[ $home == /var/lib/kelpmoor-scores && $shell == */nologin ]] || fail "the user's home or shell: $home $shell"
grep -q '^_kelpmoor-scores:' "$root/etc/group" || fail "no group for the user"
secret=$root/etc/kelpmoor-scores/secret
[[ $(stat -c '%a %U' "$secret") == "600 root" ]] || fail "the secret is $(stat -c '%a %U' "$secret")"
[[ $(cat "$secret") =~ ^[0-9a-f]{64}$ ]] || fail "the secret is not 32 random bytes in hex"
[[ -L $root/etc/systemd/system/multi-user.target.wants/kelpmoor-scores.service ]] || fail "the unit was not enabled"
# A second configure (an upgrade) keeps the secret.
before=$(cat "$secret")
dpkg --root="$root" --force-script-chrootless --force-depends --log="$work/dpkg.log" -i "$deb" \
    >"$work/reinstall.log" 2>&1 || fail "dpkg -i again: $(cat "$work/reinstall.log")"
[[ $(cat "$secret") == "$before" ]] || fail "reinstalling made a new secret"

echo "== the unit"
unit=$root/lib/systemd/system/kelpmoor-scores.service
# The targets and slices the unit is ordered against come from the system.
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/"
systemd-analyze verify --man=no --root="$root" "$unit" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
[[ ! -s $work/verify.log ]] || fail "systemd-analyze verify warns: $(cat "$work/verify.log")"
systemd-analyze security --offline=true --root="$root" kelpmoor-scores.service >"$work/security.log" 2>&1 ||
    fail "systemd-analyze security: $(tail -n 5 "$work/security.log")"
exposure=$(sed -n 's/.*Overall exposure level for kelpmoor-scores.service: \([0-9.]*\).*/\1/p' "$work/security.log")
echo "systemd-analyze security: exposure $exposure"
[[ -n $exposure ]] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' ||
    fail "exposure ${exposure:-unknown} is over 2.0: $(grep '✗' "$work/security.log")"

echo "== the unit's command line on the installed binary"
# ExecStart as systemd would run it: the state folder and the credential
# folder stand in for %S/kelpmoor-scores and %d, the options file is read,
# and only the address is changed to a free port.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
state=$work/state
mkdir -p "$state/kelpmoor-scores" "$work/credentials"
install -m 400 "$secret" "$work/credentials/secret"
options=$(sed -n 's/^KELPMOOR_SCORES_OPTIONS="\(.*\)"$/\1/p' "$root/etc/default/kelpmoor-scores")
[[ $options == *"--listen 127.0.0.1:8080"* ]] || fail "the options file does not set --listen: $options"
# The browser build and the drop-in that serves it come together, or not at
# all (a tree configured without KP_WEB_BUILD_DIR).
web_dropin=$root/lib/systemd/system/kelpmoor-scores.service.d/web.conf
web_option=
if [[ -d $root/usr/share/kelpmoor-scores/web ]]; then
    [[ -f $web_dropin ]] || fail "the package has the browser build but the unit does not serve it"
    web_option=$(sed -n 's/^Environment="KELPMOOR_SCORES_WEB=\(.*\)"$/\1/p' "$web_dropin")
    [[ $web_option == "--web /usr/share/kelpmoor-scores/web" ]] || fail "the drop-in passes '$web_option'"
    web_option="--web $root/usr/share/kelpmoor-scores/web"
else
    [[ ! -e $web_dropin ]] || fail "the unit serves a browser build the package lacks"
fi
command=${exec_start//%S/$state}
command=${command//%d/$work/credentials}
command=${command//\$KELPMOOR_SCORES_WEB/$web_option}
command=${command//\$KELPMOOR_SCORES_OPTIONS/${options//127.0.0.1:8080/127.0.0.1:0}}
read -r -a argv <<<"$command"
[[ ${argv[0]} == /usr/sbin/kelpmoor-scores ]] || fail "ExecStart runs ${argv[0]}"
argv[0]=$root/usr/sbin/kelpmoor-scores
# As the package's own user, without new privileges (as the unit has it),
# and under strace where it is installed, to check the unit's system-call
# filter against the calls the service really makes.
chmod 711 "$work"
mkdir "$work/run"
chown "$uid:$gid" "$state/kelpmoor-scores" "$work/credentials" "$work/credentials/secret" "$work/run"
runner=()
command -v setpriv >/dev/null && runner=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --no-new-privs)
tracer=()
command -v strace >/dev/null && tracer=(strace -f -qq -o "$work/run/trace")
(cd "$state/kelpmoor-scores" && exec "${runner[@]}" "${tracer[@]}" "${argv[@]}") >"$work/server.log" 2>&1 &
run_pid=$!
wait_for_port "$work/server.log" "$run_pid"
server_pid=$run_pid
((${#tracer[@]})) && server_pid=$(pgrep -P "$run_pid")
grep -q "tokens are signed with the secret from $work/credentials/secret" "$work/server.log" ||
    fail "the service does not use the credential: $(cat "$work/server.log")"
grep -q 'rate limits off' "$work/server.log" || fail "the packaged options leave the service's own rate limits on"
fetch() { curl -sS --max-time 10 "$@"; }
# A score with its game's replay: the installed verifier, in its sandbox
# under the unit's user, re-runs it with the installed game's data.
replay=$(dirname "$0")/../replays/full-game.kpreplay
score_exchange "http://127.0.0.1:$port" PKGBOB 888
status=$(fetch -o /dev/null -w '%{http_code}' -H 'Content-Type: application/x-kelpmoor-replay' \
    --data-binary "@$replay" "http://127.0.0.1:$port/api/replays?p=$exchange_token")
[[ $status == 202 ]] || fail "the replay's upload was answered $status"
for _ in $(seq 300); do
    grep -q ' verify replay 1 ' "$work/server.log" && break
    sleep 0.1
done
grep -q ' verify replay 1 verified ' "$work/server.log" || fail "the replay was not verified: $(grep -E 'verif|error' "$work/server.log" | tail -n 3)"
# A golden game took no challenge: verified, not bound, so it shows among
# all scores only.
fetch "http://127.0.0.1:$port/scores?all=1" | grep -q PKGBOB ||
    fail "the table page of the installed service lacks the row"
fetch "http://127.0.0.1:$port/static/header.png" -o "$work/header.png" && [[ $(file -b "$work/header.png") == PNG* ]] ||
    fail "the installed service does not serve its pictures"
if [[ -n $web_option ]]; then
    status=$(fetch -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/watch/1")
    [[ $status == 200 ]] || fail "the verified game's watch page was answered $status"
    status=$(fetch -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/web/watch.js")
    [[ $status == 200 ]] || fail "the installed browser build's watch.js was answered $status"
fi
[[ -f $state/kelpmoor-scores/scores.db ]] || fail "the database is not in the state folder"
kill -TERM "$server_pid"
wait "$run_pid" || fail "SIGTERM: exit status $?"
server_pid=
grep -q 'stopping on SIGTERM' "$work/server.log" || fail "no clean stop: $(tail -n 3 "$work/server.log")"

if ((${#tracer[@]})); then
    # What SystemCallFilter= lets through: @system-service less what the
    # unit's "~" lines refuse, each group expanded as systemd itself lists
    # it. The verifier processes it starts are traced too.
    group() {
        if [[ $1 != @* ]]; then echo "$1"; return; fi
        systemd-analyze syscall-filter "$1" | tail -n +2 | sed 's/^ *//; /^#/d; /^$/d' | while read -r name; do
            if [[ $name == @* ]]; then group "$name"; else echo "$name"; fi
        done
    }
    for name in $(sed -n 's/^SystemCallFilter=\([^~]\)/\1/p' "$unit"); do group "$name"; done | sort -u >"$work/allowed-all"
    for name in $(sed -n 's/^SystemCallFilter=~//p' "$unit"); do group "$name"; done | sort -u >"$work/denied"
    [[ -s $work/denied ]] || fail "the unit refuses no system calls"
    comm -23 "$work/allowed-all" "$work/denied" >"$work/allowed"
    sed -n 's/^[0-9]\+ \+\([a-z0-9_]\+\)(.*/\1/p' "$work/run/trace" | sort -u >"$work/used"
    (($(wc -l <"$work/used") > 10)) || fail "strace saw too few system calls: $(head -n 5 "$work/run/trace")"
    outside=$(comm -23 "$work/used" "$work/allowed" | tr '\n' ' ')
    [[ -z $outside ]] || fail "the service makes system calls the unit's filter refuses: $outside"
    echo "system calls made: $(wc -l <"$work/used"), all within the unit's filter"
fi

echo "== purged"
dpkg --root="$root" --force-script-chrootless --force-depends --log="$work/dpkg.log" -P kelpmoor-scores kelpmoor-raid \
    >"$work/purge.log" 2>&1 || fail "dpkg -P: $(cat "$work/purge.log")"
for gone in usr/sbin/kelpmoor-scores usr/libexec/kelpmoor-scores etc/default/kelpmoor-scores etc/kelpmoor-scores \
    etc/systemd/system/multi-user.target.wants/kelpmoor-scores.service; do
    [[ ! -e $root/$gone && ! -L $root/$gone ]] || fail "purging left $gone"
done

echo "== lintian"
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[[ $status == 0 ]] || fail "lintian reports errors or warnings (status $status)"

echo "PASS: kelpmoor-scores package: contents, install into a root (user, secret, enabled unit), unit verified (exposure $exposure), its command line runs the binary, purge, lintian clean"
