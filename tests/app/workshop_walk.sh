#!/usr/bin/env bash
# The workshop played by mouse in a real window under Xvfb, as a player
# would: a column of bricks placed by clicks on the platform and on each
# top, one turned, one undone and redone, one hung over the edge (shown
# unstable, then deleted), a column placed as a group, saved, refused a
# share until beaten, tried with the cannon and beaten, proven by the
# built-in player, shared, exported into a copy of the game's content (the
# designer's Export, shown under --debug) and found in the player's towers.
# A picture of the window after each step goes into OUT_DIR; the saved
# tower must hold the bricks placed, and the share code must open with the
# built-in player winning it.
#   workshop_walk.sh CRUMBLE TOWER_TOOL GRAB_WINDOW OUT_DIR
set -euo pipefail
crumble=$1
tool=$2
grab=$3
out=$4
rm -rf "$out"
mkdir -p "$out"
export SDL_AUDIODRIVER=dummy
# The game reads (and the workshop's Export writes) a copy of the content.
cp -r "$(cd "$(dirname "$0")/../.." && pwd)/content" "$out/content"
export CRUMBLE_CONTENT_DIR=$out/content
xvfb-run -a -s "-screen 0 720x1280x24" bash -c '
  set -euo pipefail
  crumble=$1 grab=$2 out=$3
  "$crumble" --workshop --debug --fps 30 --data-dir "$out/data" 2>"$out/log" &
  game=$!
  trap "kill $game 2>/dev/null || true" EXIT
  for ((i = 0; i < 60; ++i)); do
    sleep 0.5
    win=$(xdotool search --onlyvisible --pid $game 2>/dev/null | head -1 || true)
    [[ -n $win ]] && "$grab" "$out/00-open.png" 2>/dev/null && break
  done
  [[ -n ${win:-} ]] || { echo "the workshop window never showed"; exit 1; }
  # The window is 540 x 960: canvas units are halved, from its top left.
  click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep "${3:-0.4}"; }
  shot() { sleep 0.3; "$grab" "$out/$1.png"; }
  # Where the platform and each course of the column show (measured on
  # the first picture: the tower spot is the gold square).
  click 270 562; shot 01-first-brick
  click 270 538; click 270 509; shot 02-three-bricks
  click 100 745                       # the next kind: an orange brick
  click 375 745                       # Turn: the next brick goes along the view
  click 177 570; shot 03-turned-brick
  click 50 830; shot 04-undone        # Undo
  click 142 830; shot 05-redone       # Redo
  # Held on the turned brick, it comes off; a click puts it back down.
  xdotool mousemove --window "$win" 177 570 mousedown 1; sleep 0.9; xdotool mouseup 1
  shot 05b-picked-up
  grep -q "workshop: Picked up" "$out/log" || { echo "a held brick was not picked up"; exit 1; }
  click 177 570; shot 05c-put-back
  click 375 745                       # back to unturned bricks
  click 299 480 6; shot 06-on-the-edge  # on the top, over its edge: the watch marks it
  click 488 745                       # Delete
  click 302 468 1; shot 07-deleted
  click 488 745                       # Place again
  sleep 4; shot 08-stands
  for ((k = 0; k < 6; ++k)); do click 290 830 0.2; done   # Shape, six times: a column of 6
  click 394 562 3; shot 08b-column    # placed as a group beside the tower
  for ((k = 0; k < 3; ++k)); do click 290 830 0.2; done   # past the last shape: single blocks
  click 165 50; shot 09-saved         # Save
  click 480 830                       # Share: refused until the tower is beaten
  for ((i = 0; i < 240; ++i)); do grep -q "beat it first" "$out/log" && break; sleep 0.5; done
  shot 10-not-beaten
  click 385 135 6; shot 11-trying     # Try: the level, with the cannon
  # A drag up to the aim and the release, as a finger does: the finger
  # keeps right of the aim, so (360, y) aims at the middle of the view.
  fire() {
    xdotool mousemove --window "$win" "$1" $(($2 + 120)) mousedown 1
    for s in 1 2 3 4 5 6; do sleep 0.05; xdotool mousemove --window "$win" "$1" $(($2 + 120 - 20 * s)); done
    sleep 0.3; xdotool mouseup 1
  }
  # The red column, the tall one beside it (high, then low), the lone
  # brick, round again, until the try comes back won (the fingers for the
  # aims measured on the trying picture).
  targets=("360 480" "427 430" "427 470" "292 510" "427 450" "360 500")
  for ((k = 0; k < 12; ++k)); do
    grep -q "workshop: Beaten in" "$out/log" && break
    fire ${targets[k % 6]}
    [[ $k == 0 ]] && shot 12-fired
    sleep 3
  done
  grep -q "workshop: Beaten in" "$out/log" || { shot 12-not-won; echo "the try was not won"; exit 1; }
  sleep 2; shot 13-beaten
  click 290 135                       # Prove: the built-in player on ten seeds, three stocks
  for ((i = 0; i < 240; ++i)); do grep -q "workshop: proof of" "$out/log" && break; sleep 0.5; done
  grep -q "workshop: proof of" "$out/log" || { shot 13b-not-proven; echo "the proof never ended"; exit 1; }
  grep "workshop: Level .*the curve asks" "$out/log" || { echo "the proof gave no figures"; exit 1; }
  shot 13b-proven
  click 480 830                       # Share: the check takes a moment (longer when sanitized)
  for ((i = 0; i < 240; ++i)); do grep -q "share code" "$out/log" && break; sleep 0.5; done
  shot 14-shared
  grep -q "the share code is on the clipboard" "$out/log" || { echo "the code is not on the clipboard"; exit 1; }
  click 270 50                        # Export, for designers: into the content copy
  for ((i = 0; i < 240; ++i)); do grep -q "workshop: export:" "$out/log" && break; sleep 0.5; done
  shot 14b-exported
  click 100 135; shot 15-my-towers    # My towers: the one saved
' walk "$crumble" "$grab" "$out"
cat "$out/log"
code=$(grep -o 'share code T1\.[^ ]*' "$out/log" | tail -1 | cut -d' ' -f3)
[[ -n $code ]] || { echo "the workshop gave no share code"; exit 1; }
"$tool" unpack "$out/data/towers/workshop.tower" --out "$out/saved.csv"
blocks=$(($(wc -l <"$out/saved.csv") - 1))
grep -q "^101,Workshop," "$out/content/levels/levels.txt" ||
  { echo "the export added no row 101 to the content copy"; exit 1; }
"$tool" check "$out/content/towers/Workshop.tower" >/dev/null ||
  { echo "the exported tower does not pass the check"; exit 1; }
echo "saved: $blocks blocks; code: ${code:0:40}..."
((blocks >= 4)) || { echo "the saved tower has $blocks blocks, not the 4 placed"; exit 1; }
"$crumble" --headless --tower "$code" --autoplay --levels 1 --seed 3 | tee "$out/play.txt"
grep -q '^autoplay: 1 levels won' "$out/play.txt" || { echo "the shared tower was not won"; exit 1; }
