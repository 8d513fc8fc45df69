#!/usr/bin/env bash
# The browser build's frame at a phone's size beside its floor: a blank
# WebGL 2 canvas of the interface's size (bench/web/floor.html), cleared
# every frame. The game's line names the size its 3D view settled at.
# For each, in turn, RUNS times: frames a second, and how long the GPU
# process's main thread is busy a frame and how much of that it waits for
# the software rasteriser (bench/web/frame_cost.mjs). The floor's figures are
# what the browser costs before the game draws anything. Needs
# scripts/build-web and tests/web's node modules (scripts/test-web installs them).
#   bench/web_frame.sh [QUERY] [RUNS] [WIDTHxHEIGHTxRATIO]
# Put taskset -c 0,1 in front for two cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=${CRUMBLE_WEB_BUILD_DIR:-$root/build-web}/bin
query=${1:-level=99&autoplay}
runs=${2:-5}
size=${3:-390x844x3}
[[ -f $web/crumble.wasm ]] || { echo "web_frame: no browser build in $web (scripts/build-web)" >&2; exit 2; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
servers=()
trap 'kill "${servers[@]}" 2>/dev/null' EXIT
game=$(free_port)
python3 "$root/scripts/serve-web" "$web" --port "$game" --quiet &
servers+=($!)
floor=$(free_port)
python3 -m http.server "$floor" --bind 127.0.0.1 --directory "$root/bench/web" >/dev/null 2>&1 &
servers+=($!)
sleep 1
export CHROMIUM=${CHROMIUM:-$(command -v chromium)}
load() { echo "web_frame: $1: load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores to run on ($(nproc --all) in the machine)"; }
load before
for _ in $(seq "$runs"); do
  node "$root/bench/web/frame_cost.mjs" floor "http://127.0.0.1:$floor/floor.html" 10 "$size"
  node "$root/bench/web/frame_cost.mjs" "?$query" "http://127.0.0.1:$game/crumble.html?$query" 10 "$size"
done
load after
