#!/usr/bin/env bash
# The game's Debian package: built with CPack from the Release tree, listed,
# and checked by the tools a distribution would run on it.
#
#   package.sh RELEASE_TREE
#
# Needs dpkg-deb, desktop-file-validate, appstreamcli and lintian
# (scripts/install-deps.sh installs them); without them it reports itself
# skipped (exit 77).
set -euo pipefail

tree=$1

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

(cd "$tree" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
# One build, two packages: the game's, checked here, and the high-score
# service's (tests/install/scores_package.sh).
debs=("$work"/out/kelpmoor-raid_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no single game package: $(ls "$work/out")"
[[ $(ls "$work"/out/*.deb | wc -l) == 2 && -n $(ls "$work"/out/kelpmoor-scores_*.deb) ]] ||
    fail "cpack did not make the game's and the service's packages: $(ls "$work/out")"
deb=${debs[0]}
echo "built $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; s| -> .*||' >"$work/list"
metainfo=usr/share/metainfo/example.kelpmoor.KelpmoorRaid.metainfo.xml
expected=(
    usr/games/kelpmoor-raid
    usr/share/kelpmoor-raid/Data/GraphicsMenu.dxg
    usr/share/kelpmoor-raid/Data/GraphicsMain.dxg
    usr/share/kelpmoor-raid/Data/Sound.dxw
    usr/share/kelpmoor-raid/Data/kelpmoor-raid.png
    usr/share/kelpmoor-raid/Music/1.xm
    usr/share/kelpmoor-raid/Music/2.xm
    usr/share/kelpmoor-raid/Music/3.xm
    usr/share/applications/kelpmoor-raid.desktop
    usr/share/mime/packages/kelpmoor-raid-replay.xml
    usr/share/icons/hicolor/scalable/apps/kelpmoor-raid.svg
    "$metainfo"
    usr/share/man/man6/kelpmoor-raid.6.gz
    usr/share/doc/kelpmoor-raid/copyright
    usr/share/doc/kelpmoor-raid/changelog.gz
)
for size in 16 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/kelpmoor-raid.png"); done
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/list" || fail "the package lacks $path"
done
# The build folder's layout must not leak into the package, nor the service.
! grep -qE '^usr/(games|bin)/(Data|Music)/' "$work/list" || fail "data beside the executable"
! grep -q 'kelpmoor-scores' "$work/list" || fail "the service's files are in the game's package"

control=$(dpkg-deb -f "$deb" Package Section Priority Depends Maintainer Description)
echo "$control"
[[ $control == *"Package: kelpmoor-raid"* ]] || fail "the game's package is not named kelpmoor-raid"
[[ $control == *"Description: side-scrolling underwater shooter"* ]] || fail "the game's description"
[[ $control == *"Section: games"* && $control == *"Priority: optional"* ]] || fail "section or priority"
[[ $control == *libsdl2-2.0-0* ]] || fail "the dependencies were not computed from the libraries"
[[ $control != *libasan* && $control != *libubsan* ]] || fail "the package was built with sanitizers"

root=$work/root
dpkg-deb -x "$deb" "$root"
# Each PNG icon is the size its folder says.
for size in 16 32 48 64 128 256; do
    got=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/kelpmoor-raid.png")
    [[ $got == *"PNG image data, $size x $size"* ]] || fail "${size}x${size} icon is: $got"
done
desktop-file-validate "$root/usr/share/applications/kelpmoor-raid.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/$metainfo" || fail "appstreamcli validate"

# Every screenshot the metadata names is one the sim took.
mapfile -t shots < <(sed -n 's|.*<image[^>]*>[^<]*/\([^/<]*\.png\)</image>.*|\1|p' "$root/$metainfo")
((${#shots[@]} >= 1)) || fail "the metadata names no screenshot"
for shot in "${shots[@]}"; do
    made=$tree/dist/screenshots/$shot
    [[ -f $made ]] || fail "the metadata names $shot, which the sim did not make"
    [[ $(file -b "$made") == *"PNG image data, 794 x 600"* ]] || fail "$shot: $(file -b "$made")"
done
echo "screenshots: ${shots[*]}"

# lintian: errors and warnings fail. It says so when run as root.
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[[ $status == 0 ]] || fail "lintian reports errors or warnings (status $status)"

echo "PASS: package holds the game, its data, desktop entry, icons, metadata and manual page; validators and lintian (no errors, no warnings) pass"
