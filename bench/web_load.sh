#!/usr/bin/env bash
# How long the browser build takes to reach its first frame over a slow
# phone link (1.6 Mbit/s, 150 ms), served two ways from the same build:
# by a bare file server (python3 -m http.server: every byte as it is, no
# validators) and by scripts/serve-web (brotli or gzip copies, ETags). Needs
# scripts/build-web and tests/web's node modules (scripts/test-web installs them).
#   bench/web_load.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=${CRUMBLE_WEB_BUILD_DIR:-$root/build-web}/bin
runs=${1:-3}
[[ -f $web/crumble.wasm ]] || { echo "web_load: no browser build in $web (scripts/build-web)" >&2; exit 2; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
servers=()
trap 'kill "${servers[@]}" 2>/dev/null' EXIT
bare=$(free_port)
python3 -m http.server "$bare" --bind 127.0.0.1 --directory "$web" >/dev/null 2>&1 &
servers+=($!)
real=$(free_port)
python3 "$root/scripts/serve-web" "$web" --port "$real" --quiet &
servers+=($!)
sleep 1
echo "web_load: a bare file server"
CHROMIUM=$(command -v chromium) node "$root/bench/web/cold_load.mjs" "http://127.0.0.1:$bare/crumble.html" "$runs"
echo "web_load: scripts/serve-web"
CHROMIUM=$(command -v chromium) node "$root/bench/web/cold_load.mjs" "http://127.0.0.1:$real/crumble.html" "$runs"
