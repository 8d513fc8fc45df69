#!/usr/bin/env bash
# Every row of the level table is won by the built-in player within 30
# shots, on one seed, each from a fresh account at its row (the quick form of
# scripts/level-report). Lists the rows that were not.
set -euo pipefail
crumble=$1
levels=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_AUDIODRIVER=dummy
rows=$(grep -c '^[0-9]' "$levels")
play() {
  local row=$1 out
  out=$("$crumble" --headless --autoplay --level "$row" --levels 1 --seed 1 --give-up 30 \
    --data-dir "$dir/$row" 2>/dev/null) || true
  grep -q '^level .* shots' <<<"$out" && ! grep -q 'not won' <<<"$out" || echo "row $row"
}
export -f play
export crumble dir
lost=$(seq 0 $((rows - 1)) | xargs -P "$(nproc)" -I{} bash -c 'play {}')
if [[ -n $lost ]]; then
  echo "not won within 30 shots on seed 1:" $lost
  exit 1
fi
echo "levels: all $rows rows won within 30 shots on seed 1"
