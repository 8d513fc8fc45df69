#!/usr/bin/env bash
# Runs the game in a real window under Xvfb, writes a screenshot of its last
# frame, and checks the picture and that its last frame sent no mesh data
# (the tower stands still by then). The run is recorded, and its replay in the
# window must end on the very same picture. Then what the display shows in
# the window, while the game draws as fast as it can (each frame is swapped
# once the next has stepped), must pass the same check.
set -euo pipefail
crumble=$1
checker=$2
out=$3
grab=$4
rm -rf "$out.data" "$out.replay" "$out.replayed.png" "$out.shown.png" "$out.shown.txt" "$out.unpaced"
export SDL_AUDIODRIVER=dummy
report=$(xvfb-run -a -s "-screen 0 720x1280x24" "$crumble" --frames 240 --screenshot "$out" \
  --data-dir "$out.data" --record "$out.replay")
echo "$report"
"$checker" "$out"
# By then the tower stands still and the ball waits in the cannon: nothing
# of the scene is sent to the GPU again.
grep -q 'last frame .*, 0 bytes of mesh data sent' <<<"$report" ||
  { echo "the last frame sent mesh data although nothing moved"; exit 1; }
xvfb-run -a -s "-screen 0 720x1280x24" "$crumble" --replay "$out.replay" --screenshot "$out.replayed.png"
cmp "$out" "$out.replayed.png" || { echo "the replay's last picture differs from the run's"; exit 1; }

# Up to a minute (sanitized builds draw slowly) for the level to stand in the window.
xvfb-run -a -s "-screen 0 720x1280x24" bash -c '
  "$1" --fps 0 --data-dir "$2.unpaced" >/dev/null 2>&1 &
  game=$!
  for ((i = 0; i < 60; ++i)); do
    sleep 1
    if "$3" "$2.shown.png" 2>/dev/null && "$4" "$2.shown.png" >"$2.shown.txt"; then
      kill $game; wait $game 2>/dev/null; exit 0
    fi
  done
  kill $game; cat "$2.shown.txt" 2>/dev/null; echo "the window never showed the level"; exit 1
' grab "$crumble" "$out" "$grab" "$checker"
