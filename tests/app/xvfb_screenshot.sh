#!/usr/bin/env bash
# Runs the game in a real window under Xvfb, writes a screenshot of its last
# frame, and checks the picture. The run is recorded, and its replay in the
# window must end on the very same picture.
set -euo pipefail
crumble=$1
checker=$2
out=$3
rm -rf "$out.data" "$out.replay" "$out.replayed.png"
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 720x1280x24" "$crumble" --frames 240 --screenshot "$out" --data-dir "$out.data" \
  --record "$out.replay"
"$checker" "$out"
xvfb-run -a -s "-screen 0 720x1280x24" "$crumble" --replay "$out.replay" --screenshot "$out.replayed.png"
cmp "$out" "$out.replayed.png" || { echo "the replay's last picture differs from the run's"; exit 1; }
