#!/usr/bin/env bash
# The tools refuse input they cannot handle, with a message and a non-zero
# exit, quickly: a size or count beyond their bounds, a device that never
# ends, numbers that would write inf or nan, a tower text the game would not
# build whole.
set -uo pipefail
savetool=$1
towertool=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
expect_refused() {
  local what=$1; shift
  if timeout 20 "$@" >"$out/stdout" 2>"$out/stderr"; then
    echo "not refused: $what"; fail=1
  elif [[ $? == 124 ]]; then
    echo "ran for more than 20 s: $what"; fail=1
  elif [[ ! -s $out/stderr ]]; then
    echo "refused without a message: $what"; fail=1
  fi
}
expect_refused "decode /dev/zero" "$savetool" decode /dev/zero
expect_refused "decode a missing file" "$savetool" decode "$out/none.dat"
expect_refused "bricks 1000 x 1000 x 1000" "$towertool" generate bricks --length 1000 --width 1000 --height 1000 --out "$out/t"
expect_refused "lattice of 1000 squares" "$towertool" generate lattice --squares 1000 --height 2 --out "$out/t"
expect_refused "scale 1e308" "$towertool" generate bricks --length 2 --width 2 --height 2 --scale 1e308 --out "$out/t"
expect_refused "a 16,000-block tower" "$towertool" generate bricks --length 40 --width 40 --height 100 --out "$out/t"
expect_refused "a size that is not numbers" "$towertool" generate bricks --length 2 --width 2 --height 2 --size 1,1,x --out "$out/t"
expect_refused "show /dev/zero" "$towertool" show /dev/zero
# Tower files a tool or the game must not build: refused with exit 2, quickly.
tower() {  # NAME, the plain lines on standard input
  { echo "Name,PositionX,PositionY,PositionZ,RotationX,RotationY,RotationZ,ScaleX,ScaleY,ScaleZ"; cat; } |
    gzip -c | base64 -w0 >"$out/$1.tower"
}
expect_exit2() {
  local what=$1; shift
  timeout 20 "$@" >"$out/stdout" 2>"$out/stderr"
  local code=$?
  if [[ $code != 2 ]]; then echo "not refused with exit 2 (exit $code): $what"; fail=1; fi
}
for i in $(seq 1 100000); do echo "Brick_Red,0,0.25,14,0,0,0,1,1,1"; done | tower many
echo "Brick_Red,3e38,0.25,14,0,0,0,1,1,1" | tower far
echo "Brick_Red,0,0.25,14,0,0,0,1e-30,1,1" | tower tiny
expect_exit2 "check a tower of 100,000 blocks" "$towertool" check "$out/many.tower" --seconds 1
expect_exit2 "check a block at 3e38" "$towertool" check "$out/far.tower" --seconds 1
expect_exit2 "check a block scaled 1e-30" "$towertool" check "$out/tiny.tower" --seconds 1
expect_exit2 "generate --scale 1e-30" "$towertool" generate bricks --length 2 --width 2 --height 2 --scale 1e-30 --out "$out/t"
expect_exit2 "generate --angle 1e-20" "$towertool" generate dominoes --radius 3 --angle 1e-20 --out "$out/t"
[[ -e $out/t ]] && { echo "a refused run wrote its output"; fail=1; }
# Packing a hand-written text: what the game would leave out is refused,
# with the line, and nothing is written; a good text comes back as it went.
header="Name,PositionX,PositionY,PositionZ,RotationX,RotationY,RotationZ,ScaleX,ScaleY,ScaleZ"
printf '%s\nBrick_Nope,0,0.25,14,0,0,0,1,1,1\n' "$header" >"$out/unknown.csv"
printf '%s\nBrick_Red,0,0.25,14,0,0,0,1,1,1\nBrick_Red,0,0.25,14,0,0,0,1,1,1\n' "$header" >"$out/overlap.csv"
printf '%s\nBrick_Red,0,0.25,x,0,0,0,1,1,1\n' "$header" >"$out/number.csv"
printf '%s\n' "$header" >"$out/empty.csv"
for bad in unknown overlap number empty; do
  expect_exit2 "pack $bad.csv" "$towertool" pack "$out/$bad.csv"
  [[ -e $out/$bad.tower ]] && { echo "pack $bad.csv wrote a tower"; fail=1; }
done
{ "$towertool" pack "$out/unknown.csv" 2>&1 || true; } | grep -q 'line 2: no block template is named "Brick_Nope"' ||
  { echo "pack does not name the line of an unknown template"; fail=1; }
printf '%s\nBrick_Red,0,0.25,14,0,0,0,1,1,1\nBrick_Red,0,0.75,14,0,0,0,1,1,1\n' "$header" >"$out/good.csv"
"$towertool" pack "$out/good.csv" >/dev/null && "$towertool" unpack "$out/good.tower" --out "$out/back.csv" \
  >/dev/null && cmp -s "$out/good.csv" "$out/back.csv" || { echo "pack and unpack do not give the text back"; fail=1; }
exit $fail
