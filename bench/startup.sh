#!/usr/bin/env bash
# Start-up: runs the game RUNS times (default 9) in a window on a virtual
# display and RUNS times headless, each to its third frame, and prints the
# median time from the start of main() to the first frame that draws the
# game (window) and to the end of the first frame (headless). The data folder
# is made on the first run and read on the others, as a player's is.
#   bench/startup.sh [CRUMBLE] [RUNS]   (taskset -c 0,1 in front for two cores)
set -euo pipefail
bin=${1:-build/bin/crumble}
runs=${2:-9}
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 720x1280x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export SDL_AUDIODRIVER=dummy
"$bin" --headless --frames 3 --data-dir "$dir/data" >/dev/null 2>&1
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
window=$(for ((i = 0; i < runs; ++i)); do
  DISPLAY=$display "$bin" --frames 3 --data-dir "$dir/data" 2>/dev/null |
    sed -n 's/.*shown \([0-9.]*\) ms after the start.*/\1/p'
done | median)
headless=$(for ((i = 0; i < runs; ++i)); do
  "$bin" --headless --frames 3 --data-dir "$dir/data" 2>/dev/null |
    sed -n 's/.*done \([0-9.]*\) ms after the start.*/\1/p'
done | median)
echo "start to the first frame, median of $runs: window ${window} ms, headless ${headless} ms"
# The same window and context with nothing drawn in them: the floor under the window figure.
floor=$(dirname "$bin")/bench_window_floor
if [[ -x $floor ]]; then
  shown=$(for ((i = 0; i < runs; ++i)); do
    DISPLAY=$display "$floor" 2>/dev/null | sed -n 's/.*first frame shown \([0-9.]*\) ms.*/\1/p'
  done | median)
  echo "the window and its context alone, median of $runs: first frame shown ${shown} ms"
fi
