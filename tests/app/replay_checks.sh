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

refused() {  # FILE MESSAGE-FRAGMENT [--verify]
  set +e
  timeout 20 "$crumble" --headless --replay "$1" ${3-"--verify"} >"$work/out" 2>&1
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
# Hostile files: refused quickly, with exit 3 and the line that says why.
# Each starts with the recording's own header, so only its odd line is at fault.
head -n 7 "$work/a.replay" >"$work/header"
hostile() {  # NAME LINE-FRAGMENT, the file's body on standard input
  { cat "$work/header"; cat; } >"$work/$1.replay"
  refused "$work/$1.replay" "$2"
}
deep=$(printf 'a.%.0s' $(seq 1 20000))
echo "value Account.${deep}b 1" | hostile deep-key "line 8: the line is longer than any recording"
deep=$(printf 'a.%.0s' $(seq 1 1000))
echo "value Account.${deep}b 1" | hostile deeper-than-an-account "line 8: a value does not read"
echo "e 2147483646 c 0" | hostile far-frame "line 8: an event's frame"
echo "e 2147483647 c 0" | hostile last-frame "line 8: an event's frame"
seq 1 300000 | sed 's/^/value Account.k/; s/$/ 1/' | hostile many-values "more values than an account holds"
printf 'e 5 m 0 1 1\n%.0s' $(seq 1 300) | hostile one-frame "more events in frame 5 than input can make"
# A small file that would play for hours: events a day apart, with no line between.
printf 'e 5 m 0 1 1\ne 5184000 m 0 1 1\n' | hostile hours-apart "line 9: more than a minute passes with no recorded line"
# A frame step of a nanosecond: no minute between lines would ever pass.
sed 's/^step .*/step 0.000000001072177135/' "$work/header" >"$work/tiny-step.replay"
printf 'e 5 m 0 1 1\ne 5184000 m 0 1 1\n' >>"$work/tiny-step.replay"
refused "$work/tiny-step.replay" "line 5: the frame step is shorter than a millisecond"
# An unfinished recording (no end line) plays to its last line, and no further.
head -n 60 "$work/a.replay" >"$work/unfinished.replay"
last=$(awk '$1 == "e" || $1 == "p" { f = $2 } END { print f }' "$work/unfinished.replay")
played=$(timeout 20 "$crumble" --headless --replay "$work/unfinished.replay" 2>/dev/null |
  sed -n 's/^replay: frames=\([0-9]*\).*/\1/p')
[[ "$played" == $((last + 1)) ]] || fail "an unfinished replay played $played frames, not to its last line $last"
# A digest that checks out but speaks of a frame a day of play never reaches.
{ cat "$work/header"; printf 'end frames=2147483647 shots=0 stars=0 rate=0 poses=00000000 events='; } \
  >"$work/far-digest.body"
crc=$(gzip -c "$work/far-digest.body" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ')
{ cat "$work/far-digest.body"; echo " crc=$crc"; } >"$work/far-digest.replay"
refused "$work/far-digest.replay" "the digest does not read"
refused /dev/zero "not a regular file"
refused "$work" "not a regular file"
# A folder that cannot be prepared (a value the archive cannot hold) is removed again.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
{ cat "$work/header"; echo "value Account.Name %FF"; } >"$work/unwritable.replay"
refused "$work/unwritable.replay" "not valid UTF-8" ""
[[ -z $(ls -A "$TMPDIR/crumble-replay" 2>/dev/null) ]] || fail "a failed preparation left its folder"
echo "replay_checks: recorded, verified, the same on two cores and all, bad files refused"
