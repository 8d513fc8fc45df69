#!/usr/bin/env bash
# A shared tower: its code (or a file holding it) opens the game on that
# tower alone, the built-in player beats it, and the campaign's save is not
# touched. Bad codes are refused by the game and by tower-tool with the same
# sentence and exit 2, quickly. A code exported into (a copy of) the content
# becomes the level table's last row, with its destroy height measured, and
# is played there.
set -uo pipefail
crumble=$1
towertool=$2
towers=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export SDL_AUDIODRIVER=dummy
fail=0
# A campaign with one level won, and what its save holds.
"$crumble" --headless --data-dir "$out/player" --autoplay --levels 1 --seed 1 >/dev/null 2>&1
saved() { (cd "$out/player" && find . -type f ! -name '*.lock' ! -name 'analytics.jsonl' -exec sha256sum {} + | sort); }
before=$(saved)
code=$("$towertool" code "$towers/Stilts.tower") || { echo "no code for Stilts"; exit 1; }
printf '%s\n' "$code" >"$out/stilts.code"
for how in "$code" "$out/stilts.code"; do
  if ! timeout 120 "$crumble" --headless --data-dir "$out/player" --tower "$how" --autoplay --levels 1 \
       --seed 2 >"$out/run" 2>&1 || ! grep -q "^autoplay: 1 levels won" "$out/run"; then
    echo "the shared tower was not played and won (${how:0:40}...):"; tail -5 "$out/run"; fail=1
  fi
done
[[ $(saved) == "$before" ]] || { echo "playing a shared tower changed the campaign's save"; fail=1; }
# The code comes back as the tower it was made from.
"$towertool" decode "$code" --out "$out/back.tower" >/dev/null || { echo "decode refused a good code"; fail=1; }
[[ $("$towertool" show "$out/back.tower" | tail -n +2 | wc -l) == $("$towertool" show "$towers/Stilts.tower" | tail -n +2 | wc -l) ]] ||
  { echo "the decoded tower has another number of blocks"; fail=1; }
head -c 200000 /dev/zero | tr '\0' 'A' >"$out/huge.code"
flipped=${code:0:20}$([[ ${code:20:1} == A ]] && echo B || echo A)${code:21}
bad=("${code:0:${#code}-5}" "$flipped" "T2.${code:3}" "hello" "$out/huge.code" "/dev/zero")
for b in "${bad[@]}"; do
  timeout 20 "$crumble" --headless --data-dir "$out/player" --tower "$b" >"$out/game" 2>&1
  game=$?
  timeout 20 "$towertool" decode "$b" --out "$out/bad.tower" >"$out/tool" 2>&1
  tool=$?
  said=$(grep -o "This tower code cannot be opened: .*" "$out/game")
  if [[ $game != 2 || $tool != 2 || -z $said ]] || ! grep -qF "$said" "$out/tool"; then
    echo "bad code ${b:0:30}...: game exit $game, tool exit $tool, game said: $(cat "$out/game" | head -2), tool: $(head -2 "$out/tool")"
    fail=1
  fi
done
[[ ! -e $out/bad.tower ]] || { echo "a bad code wrote a tower file"; fail=1; }
[[ $(saved) == "$before" ]] || { echo "a bad code changed the campaign's save"; fail=1; }
cp -r "$towers/.." "$out/content"
rows=$(grep -c '^[0-9]' "$out/content/levels/levels.txt")
if ! "$towertool" export "$code" Shared1 --content "$out/content" >"$out/export" 2>&1; then
  echo "export refused a good code:"; tail -3 "$out/export"; fail=1
elif ! grep -q "^Shared1,[0-9.]*,Shared1$" "$out/content/towers/towers.txt" ||
     ! tail -n 1 "$out/content/levels/levels.txt" | grep -q "^$((rows + 1)),Shared1,"; then
  echo "export did not add the destroy height (and a family of its own) and the row"; fail=1
elif [[ $(cut -d, -f3,4 <(grep '^[0-9]' "$out/content/levels/levels.txt") | sort | uniq -d) ]]; then
  echo "the exported row's colour pair is another row's too"; fail=1
elif ! CRUMBLE_CONTENT_DIR="$out/content" timeout 120 "$crumble" --headless --data-dir "$out/export-play" \
     --level "$rows" --autoplay --levels 1 --seed 1 2>&1 | grep -q "^autoplay: 1 levels won"; then
  echo "the exported row was not played and won"; fail=1
fi
for args in "$code Shared1" "$code ../evil" "$code Arch"; do
  # shellcheck disable=SC2086
  if "$towertool" export $args --content "$out/content" >/dev/null 2>&1; then
    echo "export took a name it should refuse: $args"; fail=1
  fi
done
[[ $(grep -c '^[0-9]' "$out/content/levels/levels.txt") == $((rows + 1)) ]] ||
  { echo "a refused export changed the level table"; fail=1; }
exit $fail
