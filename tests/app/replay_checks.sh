#!/usr/bin/env bash
# Record and replay: a won level recorded and verified; the same replay on
# two cores and on all of them gives the same digest; a damaged file, a file
# of another format version and a cut-short file are refused with their
# messages (exit 3); a replay leaves the player's data folder alone.
set -euo pipefail
crumble=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
# The player's data folder, where a replay must never write.
export HOME="$work/home" XDG_DATA_HOME="" CRUMBLE_DATA_DIR=""
mkdir -p "$HOME"
fail() { echo "replay_checks: $*"; exit 1; }

"$crumble" --headless --autoplay --levels 1 --seed 42 --data-dir "$work/rec" --record "$work/a.replay" >/dev/null 2>&1
"$crumble" --headless --replay "$work/a.replay" --verify >"$work/verify.out" 2>&1 || fail "the fresh recording does not verify: $(cat "$work/verify.out")"
grep -q "the same as recorded" "$work/verify.out" || fail "no verdict"
[[ -e "$HOME/.local/share/Crumble" ]] && fail "a replay wrote into the player's data folder"

if command -v taskset >/dev/null; then
  two=$(taskset -c 0,1 "$crumble" --headless --replay "$work/a.replay" 2>/dev/null | grep '^replay: frames')
  all=$("$crumble" --headless --replay "$work/a.replay" 2>/dev/null | grep '^replay: frames')
  [[ "$two" == "$all" ]] || fail "two cores and all cores differ: $two / $all"
fi

refused() {  # FILE MESSAGE-FRAGMENT
  set +e
  "$crumble" --headless --replay "$1" --verify >"$work/out" 2>&1
  local code=$?
  set -e
  ((code == 3)) || fail "$(basename "$1"): exit $code, not 3: $(cat "$work/out")"
  grep -q "$2" "$work/out" || fail "$(basename "$1"): no \"$2\" in: $(cat "$work/out")"
}
# A digit changed in the middle of the file.
awk 'NR == 20 { sub(/[0-9]/, ($0 ~ /1/ ? "2" : "1")) } { print }' "$work/a.replay" >"$work/damaged.replay"
refused "$work/damaged.replay" "damaged"
sed '1s/crumble-replay 1/crumble-replay 99/' "$work/a.replay" >"$work/version.replay"
refused "$work/version.replay" "format 99"
head -c $(($(wc -c <"$work/a.replay") - 17)) "$work/a.replay" >"$work/short.replay"
refused "$work/short.replay" "cut short"
printf 'hello\n' >"$work/other.replay"
refused "$work/other.replay" "not a replay"
echo "replay_checks: recorded, verified, the same on two cores and all, bad files refused"
