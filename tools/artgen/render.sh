#!/bin/sh
# Authoring aid: render every picture to /tmp/artpng (or $1) for a look.
cd "$(dirname "$0")/../../assets/graphics" || exit 1
out=${1:-/tmp/artpng}
mkdir -p "$out"
for f in menu/*.svg game/*.svg shared/*.svg; do
  [ -f "$f" ] || continue
  n=$(basename "$f" .svg)
  rsvg-convert -o "$out/$n.png" "$f" || echo "FAILED: $f"
done
