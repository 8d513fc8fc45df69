#!/usr/bin/env bash
# The whole game from a fresh data folder, played headless by the autoplay
# player in three starts (5 levels, 5 more, then 16 more: 26 levels), each
# start resuming where the last stopped. After each
# start the account and the analytics log are checked; at the end the
# player's summary must show most levels won in five shots or fewer.
set -euo pipefail
crumble=$1
check=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_AUDIODRIVER=dummy
play() { "$crumble" --headless --autoplay --levels "$1" --seed 7 --data-dir "$dir" 2>>"$dir/log" | tee "$dir/run.out"; }
play 5
"$check" "$dir" 5 5 1
play 5
"$check" "$dir" 10 10 2
grep -q '^level    6 ' "$dir/run.out" || { echo "the second start did not go on at level 6"; exit 1; }
play 16
"$check" "$dir" 26 26 3
summary=$(grep '^autoplay:' "$dir/run.out")
share=$(sed -E 's/.*\(([0-9]+) %\).*/\1/' <<<"$summary")
if ((share < 80)); then
  echo "only $share % of the levels of the last start were won in five shots or fewer"
  exit 1
fi
echo "e2e: 26 levels in three starts; the account and the analytics log check out; $share % in five shots or fewer"
