#!/usr/bin/env bash
# Start-up: runs the game RUNS times (default 9) in a window on a virtual
# display and RUNS times headless, each to its third frame, and prints the
# median time from the start of main() to the first frame that draws the
# game (window) and to the end of the first frame (headless), and the game's
# time over a bare window and context, the two run in turn. The data folder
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
floor=$(dirname "$bin")/bench_window_floor
# The window and the bare window with its context (the floor under the
# window figure) in turn, round by round, so a drift of the machine's
# speed falls on both alike.
: >"$dir/window" >"$dir/floor" >"$dir/over"
for ((i = 0; i < runs; ++i)); do
  w=$(DISPLAY=$display "$bin" --frames 3 --data-dir "$dir/data" 2>/dev/null |
    sed -n 's/.*shown \([0-9.]*\) ms after the start.*/\1/p')
  echo "$w" >>"$dir/window"
  if [[ -x $floor ]]; then
    f=$(DISPLAY=$display "$floor" 2>/dev/null | sed -n 's/.*first frame shown \([0-9.]*\) ms.*/\1/p')
    echo "$f" >>"$dir/floor"
    awk -v w="$w" -v f="$f" 'BEGIN { print w - f }' >>"$dir/over"
  fi
done
headless=$(for ((i = 0; i < runs; ++i)); do
  "$bin" --headless --frames 3 --data-dir "$dir/data" 2>/dev/null |
    sed -n 's/.*done \([0-9.]*\) ms after the start.*/\1/p'
done | median)
echo "start to the first frame, median of $runs: window $(median <"$dir/window") ms, headless ${headless} ms"
if [[ -x $floor ]]; then
  echo "the window and its context alone, median of $runs: first frame shown $(median <"$dir/floor") ms"
  echo "the game over its bare window, median of $runs rounds in turn: $(median <"$dir/over") ms"
fi
