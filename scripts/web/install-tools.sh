#!/usr/bin/env bash
# Installs what the browser build needs from Debian: emscripten and the tools
# around it, and deb-src entries so that the libraries it links can be built
# from Debian's own source packages. Does nothing when all is there.
set -euo pipefail

PACKAGES=(emscripten cmake ninja-build make pkg-config dpkg-dev python3 zstd brotli
          fonts-liberation2 nlohmann-json3-dev chromium)
SOURCES=/etc/apt/sources.list.d/debian.sources
SRC_SOURCES=/etc/apt/sources.list.d/debian-src.sources

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm may come from elsewhere than Debian (its npm conflicts with them).
command -v npm >/dev/null 2>&1 || missing+=(npm)
need_src=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src ' /etc/apt/sources.list; then
  need_src=1
fi
[ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "error: need root or sudo to install: ${missing[*]} (and deb-src entries)" >&2; exit 1; fi
fi
if [ $need_src -eq 1 ]; then
  if [ -f "$SOURCES" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$SOURCES" | $SUDO tee "$SRC_SOURCES" >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
[ ${#missing[@]} -eq 0 ] || $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
