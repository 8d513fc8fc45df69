#!/usr/bin/env bash
# Runs the game in a real window under Xvfb, writes a screenshot of its last
# frame, and checks the picture.
set -euo pipefail
crumble=$1
checker=$2
out=$3
rm -rf "$out.data"
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 720x1280x24" "$crumble" --frames 240 --screenshot "$out" --data-dir "$out.data"
"$checker" "$out"
