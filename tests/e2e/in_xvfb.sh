#!/usr/bin/env bash
# in_xvfb.sh COMMAND...: runs COMMAND on SDL's X11 driver in an Xvfb of its
# own; skipped (77) where Xvfb is not installed.
set -euo pipefail
work=$(mktemp -d)
source "$(dirname "$0")/xsession.sh"
trap 'x_cleanup; rm -rf "$work"' EXIT
x_require Xvfb
x_start_server
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@"
