#!/usr/bin/env bash
# Installs the Debian packages the game, its asset builders and its tests need.
# Does nothing when everything is already there, so `make` can call it every time.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libx11-dev
  libfontconfig-dev fontconfig fonts-liberation2
  librsvg2-bin nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libopenmpt-dev openmpt123 libcurl4-openssl-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool openbox wmctrl imagemagick sox python3
  desktop-file-utils appstream lintian dpkg-dev file x11-utils
  libcpp-httplib-dev libsqlite3-dev libpqxx-dev libssl-dev
  postgresql chromium curl wrk
  libzstd-dev libboost-dev slowhttptest nginx openssl systemd shared-mime-info
  cage grim chromium-bsu strace libseccomp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
