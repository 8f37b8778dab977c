#!/bin/bash
# Builds the libraries the browser build links (SDL2, freetype, SDL2_ttf,
# SDL2_image with PNG through stb_image, zstd, libopenmpt) as static
# WebAssembly libraries, from Debian's source packages with Debian's
# emscripten; no emsdk and no emscripten ports, so it works with the archive
# alone. The result is a cache: a stamp names the versions and this script's
# own text, and a run whose stamp matches does nothing.
# Usage: W=build/web-deps scripts/web/build-deps.sh
set -euo pipefail
W=${W:-$PWD/build/web-deps}
mkdir -p "$W"; W=$(cd "$W" && pwd)
SRC=$W/src; B=$W/build; PREFIX=${PREFIX:-$W/prefix}
JOBS=${JOBS:-2}
# One exception model for all C++ code, the game's and libopenmpt's.
EH_FLAGS=${EH_FLAGS:--fwasm-exceptions}
export NODE_PATH=/usr/share/nodejs      # Debian's node-acorn, for emcc -O2 when node is not Debian's
NICE="nice -n 19"
STAMP=$W/stamp
want_stamp() {
  { echo "emcc $(emcc --version | head -n 1)"; echo "eh $EH_FLAGS"; sha256sum "$0" | cut -d' ' -f1; }
}
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(want_stamp)" ]; then
  echo "web dependencies: up to date in $PREFIX"
  exit 0
fi
echo "web dependencies: building into $PREFIX (a few minutes, once)"
rm -rf "$B" "$PREFIX" "$STAMP"
mkdir -p "$SRC" "$B" "$PREFIX"
TIMES=$W/times.txt; : > "$TIMES"
timed() { local name=$1; shift; local s; s=$(date +%s); "$@"; echo "TIME $name $(( $(date +%s)-s ))s" | tee -a "$TIMES"; }

# ---- sources (needs deb-src entries: scripts/web/install-tools.sh). Pinned to bookworm main; falls back to unpinned.
get_src() { # "pkg=version" extracted-dir
  [ -d "$SRC/$2" ] && return 0
  (cd "$SRC" && { apt-get source -qq "$1" >/dev/null 2>&1 || apt-get source -qq "${1%%=*}" >/dev/null; })
  [ -d "$SRC/$2" ] || { echo "source dir $SRC/$2 missing after apt-get source $1" >&2; exit 1; }
}
fetch_all() {
  get_src libsdl2=2.26.5+dfsg-1            libsdl2-2.26.5+dfsg
  get_src freetype=2.12.1+dfsg-5+deb12u4   freetype-2.12.1+dfsg
  get_src libsdl2-ttf=2.20.1+dfsg-2        libsdl2-ttf-2.20.1+dfsg
  get_src libsdl2-image=2.6.3+dfsg-1       libsdl2-image-2.6.3+dfsg
  get_src libzstd=1.5.4+dfsg2-5            libzstd-1.5.4+dfsg2
  get_src libopenmpt=0.6.9-1               libopenmpt-0.6.9
}
timed sources fetch_all

# CMake args shared by every emcmake build. CMAKE_FIND_ROOT_PATH=$PREFIX is required: the emscripten
# toolchain file only searches its sysroot, which holds a stub SDL2Config.cmake that means "-sUSE_SDL=2" (a port
# that would be downloaded -> fails offline / with the frozen cache).
CM=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX"
    -DCMAKE_PREFIX_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

build_sdl2() {
  rm -rf "$B/sdl2"
  $NICE emcmake cmake -S "$SRC/libsdl2-2.26.5+dfsg" -B "$B/sdl2" "${CM[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF > "$W/sdl2.cmake.log" 2>&1
  $NICE emmake make -C "$B/sdl2" -j"$JOBS" install > "$W/sdl2.make.log" 2>&1
}
timed sdl2 build_sdl2

build_freetype() {
  rm -rf "$B/freetype"
  $NICE emcmake cmake -S "$SRC/freetype-2.12.1+dfsg" -B "$B/freetype" "${CM[@]}" \
    -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
    -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE > "$W/freetype.cmake.log" 2>&1
  $NICE emmake make -C "$B/freetype" -j"$JOBS" install > "$W/freetype.make.log" 2>&1
}
timed freetype build_freetype

build_ttf() {
  rm -rf "$B/sdl2_ttf"
  $NICE emcmake cmake -S "$SRC/libsdl2-ttf-2.20.1+dfsg" -B "$B/sdl2_ttf" "${CM[@]}" \
    -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    > "$W/sdl2_ttf.cmake.log" 2>&1
  $NICE emmake make -C "$B/sdl2_ttf" -j"$JOBS" install > "$W/sdl2_ttf.make.log" 2>&1
}
timed sdl2_ttf build_ttf

build_image() {
  rm -rf "$B/sdl2_image"
  local off=()
  for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do off+=("-DSDL2IMAGE_$f=OFF"); done
  $NICE emcmake cmake -S "$SRC/libsdl2-image-2.6.3+dfsg" -B "$B/sdl2_image" "${CM[@]}" \
    -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF "${off[@]}" > "$W/sdl2_image.cmake.log" 2>&1
  $NICE emmake make -C "$B/sdl2_image" -j"$JOBS" install > "$W/sdl2_image.make.log" 2>&1
}
timed sdl2_image build_image

build_zstd() {
  rm -rf "$B/zstd"; cp -a "$SRC/libzstd-1.5.4+dfsg2" "$B/zstd"
  $NICE emmake make -C "$B/zstd/lib" -j"$JOBS" libzstd.a ZSTD_MULTITHREAD_SUPPORT=0 CFLAGS=-O2 > "$W/zstd.make.log" 2>&1
  $NICE emmake make -C "$B/zstd/lib" install-static install-includes install-pc PREFIX="$PREFIX" \
    ZSTD_MULTITHREAD_SUPPORT=0 >> "$W/zstd.make.log" 2>&1
  sed -i '/^Libs.private:.*-pthread/d' "$PREFIX/lib/pkgconfig/libzstd.pc"   # no threads in this build
}
timed zstd build_zstd

build_openmpt() {
  # Debian ships the autotools tarball (no Makefile CONFIG=emscripten). Its config.sub (2018) doesn't know
  # "emscripten", so use --host=wasm32.
  rm -rf "$B/openmpt"; cp -a "$SRC/libopenmpt-0.6.9" "$B/openmpt"
  (cd "$B/openmpt" && $NICE emconfigure ./configure --host=wasm32 --prefix="$PREFIX" --disable-shared --enable-static \
     --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
     --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 --without-sndfile --without-flac \
     --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
     CFLAGS="-O2" CXXFLAGS="-O2 $EH_FLAGS" > "$W/openmpt.configure.log" 2>&1)
  $NICE emmake make -C "$B/openmpt" -j"$JOBS" > "$W/openmpt.make.log" 2>&1
  $NICE emmake make -C "$B/openmpt" install > "$W/openmpt.install.log" 2>&1
}
timed libopenmpt build_openmpt

# SDL2_ttf / SDL2_image write .pc files only for shared builds: write static ones.
cat > "$PREFIX/lib/pkgconfig/SDL2_ttf.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SDL2_ttf
Description: SDL2_ttf (static, emscripten, no harfbuzz)
Version: 2.20.1
Requires: sdl2 >= 2.0.10
Libs: -L\${libdir} -lSDL2_ttf -lfreetype
Cflags: -I\${includedir}/SDL2 -I\${includedir}/freetype2
PC
cat > "$PREFIX/lib/pkgconfig/SDL2_image.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SDL2_image
Description: SDL2_image (static, emscripten, PNG via stb_image)
Version: 2.6.3
Requires: sdl2 >= 2.0.9
Libs: -L\${libdir} -lSDL2_image
Cflags: -I\${includedir}/SDL2
PC
ls -la "$PREFIX"/lib/*.a
echo "total: $(awk '{gsub("s","",$3); t+=$3} END {print t}' "$TIMES")s"

# Header-only JSON: its own include folder, never the host's /usr/include.
mkdir -p "$PREFIX/include/nlohmann"
cp -r /usr/include/nlohmann/. "$PREFIX/include/nlohmann/"
want_stamp > "$STAMP"
