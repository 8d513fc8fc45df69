#!/usr/bin/env bash
# The workshop's frames while a big tower is built, beside the heaviest
# level's: the workshop opens on a tower of 196 bricks (a hollow box 7 x 7
# wide, 7 courses high), and a click puts a brick on its top every 0.3 s
# until it holds the 200 the workshop allows, then the clicks go on (each is
# refused, the budget being reached) while its stability watch runs. Each
# change rebuilds the shown tower and starts the watch again in a world of
# its own, a few milliseconds a frame. Prints the window's frame line of
# each (median and 95th of the frame work), RUNS times in turn (default 3).
#   bench/workshop_frames.sh [BUILD_DIR] [RUNS]   (taskset -c 0,1 in front for two cores)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_AUDIODRIVER=dummy
"$build/bin/tower-tool" generate bricks --length 7 --width 7 --height 7 --template Brick_Blue \
  --at 0,0,14 --out "$dir/big.tower" >/dev/null
# The level with the most blocks (tower-tool show prints a line a block after the header).
heaviest=$(awk -F, '/^[0-9]/ { print $2 }' content/levels/levels.txt | while read -r t; do
  printf '%s %s\n' "$(("$("$build/bin/tower-tool" show "content/towers/$t.tower" 2>/dev/null |
    wc -l)" - 1))" "$t"; done | sort -n | tail -1)
row=$(awk -F, -v t="${heaviest#* }" '/^[0-9]/ && $2 == t { print $1 - 1; exit }' content/levels/levels.txt)
for ((i = 1; i <= runs; ++i)); do
  rm -rf "$dir/data"
  line=$(xvfb-run -a -s "-screen 0 720x1280x24" bash -c '
    "$1" --workshop "$2" --fps 0 --frames 2400 --data-dir "$3" 2>/dev/null &
    game=$!
    for ((k = 0; k < 40; ++k)); do
      sleep 0.25
      win=$(xdotool search --onlyvisible --pid $game 2>/dev/null | head -1 || true)
      [[ -n $win ]] && break
    done
    # The front of the box: a click there climbs the wall to its top.
    while kill -0 $game 2>/dev/null; do
      xdotool mousemove --window "$win" 270 600 click 1 2>/dev/null || true
      sleep 0.3
    done
    wait $game
  ' bench "$build/bin/crumble" "$dir/big.tower" "$dir/data" | grep '^window: [0-9]* frames')
  echo "workshop, 196 to 200 bricks, run $i: ${line#window: }"
  rm -rf "$dir/data"
  line=$(xvfb-run -a -s "-screen 0 720x1280x24" "$build/bin/crumble" --level "$row" --autoplay \
    --levels 1 --fps 0 --data-dir "$dir/data" 2>/dev/null | grep '^window: [0-9]* frames')
  echo "level $((row + 1)) (${heaviest#* }, ${heaviest% *} blocks), run $i: ${line#window: }"
done
