#!/usr/bin/env bash
# Beside each file a page loads, its Brotli and gzip copies, made once here
# so the service only picks one by the client's Accept-Encoding.
set -euo pipefail
site=$1
for f in "$site"/*.js "$site"/*.wasm "$site"/*.data "$site"/*.css "$site"/*.html; do
  [ -f "$f" ] || continue
  if [ ! -f "$f.gz" ] || [ "$f" -nt "$f.gz" ]; then gzip -9 -n -c "$f" > "$f.gz.tmp" && mv "$f.gz.tmp" "$f.gz"; fi
  if [ ! -f "$f.br" ] || [ "$f" -nt "$f.br" ]; then brotli -q 11 -c "$f" > "$f.br.tmp" && mv "$f.br.tmp" "$f.br"; fi
done
