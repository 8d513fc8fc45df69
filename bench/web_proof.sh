#!/usr/bin/env bash
# The workshop's proof in the browser build: the 100-block box of
# bench/workshop_proof.sh played 30 times in web workers beside the page
# (bench/web/proof.mjs), RUNS times (default 3). Needs scripts/build-web,
# the desktop build's tower-tool and tests/web's node modules.
#   bench/web_proof.sh [BUILD_DIR] [RUNS]   (taskset -c 0,1 in front for two cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
runs=${2:-3}
web=${CRUMBLE_WEB_BUILD_DIR:-$root/build-web}/bin
[[ -f $web/crumble-worker.js ]] || { echo "web_proof: no browser build in $web (scripts/build-web)" >&2; exit 2; }
dir=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
"$build/bin/tower-tool" generate bricks --length 5 --width 5 --height 5 --template Brick_Blue \
  --at 0,0,14 --out "$dir/box.tower" >/dev/null
code=$("$build/bin/tower-tool" code "$dir/box.tower" --destroy-height 0.5 2>/dev/null | tail -1)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/scripts/serve-web" "$web" --port "$port" --quiet &
server=$!
sleep 1
export CHROMIUM=${CHROMIUM:-$(command -v chromium)}
for ((i = 1; i <= runs; ++i)); do
  node "$root/bench/web/proof.mjs" "http://127.0.0.1:$port/crumble.html" "$code"
done
