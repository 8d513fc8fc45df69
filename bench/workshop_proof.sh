#!/usr/bin/env bash
# How long the workshop's proof takes for a 100-block tower: the window
# opens the workshop on a box of 100 bricks (5 x 5 wide, 5 courses high), a
# click on Prove has the built-in player play it on ten seeds under three
# stocks (30 headless games beside the window, as many at a time as the
# workshop starts on the cores it may use), and the workshop's log line says
# how long the proof took. Prints that line RUNS times (default 3). The
# player is at LEVEL (default 1: a new account), whose stocks the proof holds.
#   bench/workshop_proof.sh [BUILD_DIR] [RUNS] [LEVEL]   (taskset -c 0,1 in front for two cores)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
level=${3:-1}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_AUDIODRIVER=dummy
"$build/bin/tower-tool" generate bricks --length 5 --width 5 --height 5 --template Brick_Blue \
  --at 0,0,14 --out "$dir/box.tower" >/dev/null
for ((i = 1; i <= runs; ++i)); do
  rm -rf "$dir/data"
  if ((level > 1)); then
    "$build/bin/savetool" new "$dir/data" >/dev/null
    "$build/bin/savetool" set "$dir/data" Account.LevelIndex "$level" >/dev/null
  fi
  xvfb-run -a -s "-screen 0 720x1280x24" bash -c '
    "$1" --workshop "$2" --debug --data-dir "$3" 2>"$4" &
    game=$!
    trap "kill $game 2>/dev/null || true" EXIT
    for ((k = 0; k < 40; ++k)); do
      sleep 0.25
      win=$(xdotool search --onlyvisible --pid $game 2>/dev/null | head -1 || true)
      [[ -n $win ]] && break
    done
    sleep 1
    xdotool mousemove --window "$win" 290 135 click 1   # Prove
    for ((k = 0; k < 600; ++k)); do grep -q "workshop: proof of" "$4" && break; sleep 0.1; done
  ' bench "$build/bin/crumble" "$dir/box.tower" "$dir/data" "$dir/log"
  line=$(grep -o "workshop: proof of .*" "$dir/log" || echo "no proof line")
  figures=$(grep -o "workshop: Level [0-9]*: .*" "$dir/log" | head -1 || true)
  echo "run $i: ${line#workshop: } -- ${figures#workshop: }"
done
