#!/usr/bin/env bash
# Content with one mistake in each row traps nobody: the game plays a level
# table whose first rows cannot be played (a tower file with no rows, one
# that is not Base64, one that unpacks past 1 MB, one whose every row is out
# of range, a name with no file, a tower standing on the cannon) and whose
# next rows have a misspelt template and overlapping blocks: each bad row is
# logged once, naming it, and left out; the built-in player wins the rows
# that can be played. tower-tool check refuses every bad file, naming the
# mistake.
#   hostile_content.sh CRUMBLE TOWER_TOOL
set -uo pipefail
crumble=$1
tool=$2
export SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # WHAT GOT WANTED
  if [[ "$2" == "$3" ]]; then echo "ok: $1"; else echo "FAILED: $1: got \"$2\", wanted \"$3\""; fail=1; fi
}
src=$(cd "$(dirname "$0")/../../content" && pwd)
content=$work/content
mkdir -p "$content"
cp -r "$src"/* "$content/"
header="Name,PositionX,PositionY,PositionZ,RotationX,RotationY,RotationZ,ScaleX,ScaleY,ScaleZ"
pack() { gzip -9n | base64 -w0; }  # plain tower text -> a tower file
towers=$content/towers
echo "$header" | pack >"$towers/Empty.tower"
printf 'not a tower at all!' >"$towers/NotBase64.tower"
{ echo "$header"; head -c 1200000 /dev/zero | tr '\0' 'x'; } | pack >"$towers/Huge.tower"
{ echo "$header"; for i in 1 2 3; do echo "Brick_Red,5000,0.25,14,0,0,0,1,1,1"; done; } | pack >"$towers/OutOfRange.tower"
{ echo "$header"; for x in -0.5 0.5; do echo "Brick_Red,$x,0.25,0,0,0,0,1,1,1"; echo "Brick_Red,$x,0.75,0,0,0,0,1,1,1"; done; } | pack >"$towers/OnCannon.tower"
"$tool" show "$src/towers/Gift.tower" | sed '3s/^Brick_Red/Brick_Rde/' | pack >"$towers/Misspelt.tower"
{ echo "$header"; for i in $(seq 1 1440); do echo "Brick_Red,0,0.25,14,0,0,0,1,1,1"; done; } | pack >"$towers/OneSpot.tower"
for t in Empty NotBase64 Huge OutOfRange Missing OnCannon Misspelt OneSpot; do echo "$t,0.1" >>"$towers/towers.txt"; done
cat >"$content/levels/levels.txt" <<EOF
1,Empty,F6DADF,CD8491,
2,NotBase64,F6DADF,CD8491,
3,Huge,F6DADF,CD8491,
4,OutOfRange,F6DADF,CD8491,
5,Missing,F6DADF,CD8491,
6,OnCannon,F6DADF,CD8491,
7,Misspelt,F6DADF,CD8491,
8,OneSpot,F6DADF,CD8491,
9,Gift,F6DADF,CD8491,
EOF

d=$work/data
CRUMBLE_CONTENT_DIR=$content timeout 120 "$crumble" --headless --autoplay --levels 3 --give-up 30 \
  --data-dir "$d" >"$work/run.log" 2>&1
status=$?
check "the game plays the rows that can be played and ends well" "$status" 0
for row in 0 1 2 3 4 5; do
  check "row $row is left out once, and says so" \
    "$(grep -c "row $row of the level table cannot be played" "$work/run.log")" 1
done
check "the three playable rows are won" "$(grep -c '^level .* row  [678] ' "$work/run.log")" 3
check "the misspelt template is named with its line" \
  "$(grep -c 'Misspelt.tower line 3: no block template is named "Brick_Rde"' "$work/run.log")" 1
check "the overlapping blocks name the first pair" \
  "$(grep -c 'OneSpot.tower line 3 (Brick_Red) overlaps line 2' "$work/run.log")" 1
check "no row left out was counted as won" "$(grep -c '^level ' "$work/run.log")" 3
check "the level number counts only the won levels" \
  "$(CRUMBLE_CONTENT_DIR=$content "$(dirname "$crumble")/savetool" value "$d" Account.LevelIndex)" 4

for t in Empty NotBase64 Huge OutOfRange OnCannon Misspelt OneSpot; do
  out=$("$tool" check "$towers/$t.tower" --seconds 2 2>&1)
  code=$?
  check "tower-tool check refuses $t" "$((code != 0))" 1
  echo "  $(echo "$out" | grep -v '^$' | tail -1)"
done
exit $fail
