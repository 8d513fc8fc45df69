#!/usr/bin/env bash
# The tools refuse input they cannot handle, with a message and a non-zero
# exit, quickly: a size or count beyond their bounds, a device that never
# ends, numbers that would write inf or nan.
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
[[ -e $out/t ]] && { echo "a refused run wrote its output"; fail=1; }
exit $fail
