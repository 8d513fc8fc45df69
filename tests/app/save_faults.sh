#!/usr/bin/env bash
# Progress survives failing writes, a kill in the middle of a recovery and
# damage from outside. Each case prepares a data folder, runs the game with
# chosen file-system calls failing (a preloaded shim, see
# tests/support/fault_shim.cpp) and checks what a later start reads.
#   save_faults.sh CRUMBLE SAVETOOL SHIM [MAKER]
# MAKER (a savetool, SAVETOOL by default) prepares and reads the archives;
# SAVETOOL starts the account as the game does.
set -uo pipefail
crumble=$1
savetool=$2
shim=$3
maker=${4:-$2}
export SDL_AUDIODRIVER=dummy
# The shim is loaded before a sanitizer's runtime in the sanitized suite.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:verify_asan_link_order=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

check() {  # WHAT GOT WANTED
  if [[ "$2" == "$3" ]]; then echo "ok: $1"; else echo "FAILED: $1: got \"$2\", wanted \"$3\""; fail=1; fi
}
# A saved account whose level number is LEVEL, with its backup.
account() {  # DIR LEVEL
  "$maker" new "$1" >/dev/null && "$maker" set "$1" Account.LevelIndex "$2" &&
    "$maker" set "$1" Account.Level 3
}
# The level number in an archive as it is on disk (no start, no recovery).
stored() { "$maker" decode "$1" 2>/dev/null | grep -A2 '"LevelIndex"' | sed -n 's/.*"mValue": "\(.*\)",/\1/p'; }
# The level number a start of the game reads: the game starts (and recovers
# what it must), then the tool looks (reading only, it changes nothing).
started() {
  timeout 60 "$crumble" --headless --frames 2 --data-dir "$1" >/dev/null 2>&1
  "$savetool" value "$1" Account.LevelIndex 2>/dev/null
}
play() {  # DIR FAULTS [crumble options]: the game, with the shim when FAULTS is not empty
  local dir=$1 faults=$2
  shift 2
  if [[ -n $faults ]]; then
    LD_PRELOAD="$shim" CRUMBLE_FAULTS="$faults" timeout 60 "$crumble" --headless --data-dir "$dir" "$@" \
      >"$dir.log" 2>&1
  else
    timeout 60 "$crumble" --headless --data-dir "$dir" "$@" >"$dir.log" 2>&1
  fi
}

# 1. A damaged archive, and no write succeeds at that start: the backup is
#    left as it is, nothing the run made is saved over it, and the next
#    start plays on every level it held.
for faults in "create:Save/:ENOSPC" "create:$work:ENOSPC;write:$work:ENOSPC"; do
  d=$work/damaged-$RANDOM
  account "$d" 1472
  cp "$d/Save/Account.dat.bak" "$work/backup-before"
  printf 'damaged' >"$d/Save/Account.dat"
  play "$d" "$faults" --autoplay --levels 1
  check "[$faults] the backup is untouched by a start that cannot write" \
    "$(cmp -s "$d/Save/Account.dat.bak" "$work/backup-before" && echo same)" same
  check "[$faults] the next start keeps the backup's levels" "$(started "$d")" 1472
done

# 2. A recovery cut short by an older build: the archive set aside, the
#    backup not yet in its place. The next start finishes it.
d=$work/cut-short
account "$d" 1472
touch -d '-1 hour' "$d/Save/Account.dat.bak"
mv "$d/Save/Account.dat" "$d/Save/Account.dat.damaged-$(date +%Y%m%d%H%M%S)"
check "a recovery cut short is finished" "$(started "$d")" 1472

# 3. An archive that was really deleted still means a new start.
d=$work/deleted
account "$d" 1472
rm "$d/Save/Account.dat"
check "a deleted archive starts fresh" "$(started "$d")" 1
check "the old backup is set aside" "$(ls "$d/Save" | grep -c 'Account.dat.bak.old-')" 1

# 4. The backup is a file of its own from the start on: damage written into
#    the archive in place does not reach it.
d=$work/in-place
account "$d" 1472
"$savetool" value "$d" Account.Level >/dev/null  # a start, and no save yet
check "the archive and its backup are two files" \
  "$([[ $(stat -c %i "$d/Save/Account.dat") != $(stat -c %i "$d/Save/Account.dat.bak") ]] && echo two)" two
printf 'XXXXXXXX' | dd of="$d/Save/Account.dat" conv=notrunc status=none
check "damage in place is recovered from the backup" "$(started "$d")" 1472

# 5. When the backup cannot be kept, the archive is still written, and the
#    log names the real cause of each.
d=$work/no-backup
account "$d" 4
play "$d" "link:Account.dat.bak:EPERM;create:Account.dat.bak:EPERM" --autoplay --levels 1
check "the archive is saved without its backup" "$(stored "$d/Save/Account.dat")" 5
check "the log says the backup could not be kept" \
  "$(grep -c 'keeping the backup of .*Account.dat failed' "$d.log")" 1
check "no temporary file is named as the cause" "$(grep -c '\.tmp' "$d.log")" 0

# 6. An archive that is a named pipe does not hang the start: it is damaged.
d=$work/pipe
account "$d" 1472
rm "$d/Save/Account.dat"
mkfifo "$d/Save/Account.dat"
check "a pipe in place of the archive is read as damaged" "$(timeout 20 "$savetool" value "$d" Account.LevelIndex)" 1472

# 7. A folder that takes no writes: one line when saving starts failing, not
#    one a frame; the run ends by saying that progress was not saved.
d=$work/read-only
account "$d" 9
play "$d" "create:$d:EROFS;mkdir:$d:EROFS;link:$d:EROFS;rename:$d:EROFS" --autoplay --levels 1
status=$?
check "the preferences' failure is one line" "$(grep -c 'saving the preferences' "$d.log")" 1
check "the account's failure is one line" "$(grep -c 'saving .*Account.dat failed' "$d.log")" 1
check "the run says its progress was not saved" "$(grep -c '^crumble: Progress cannot be saved' "$d.log")" 1
check "and fails" "$status" 1
check "the account on disk is as it was" "$(stored "$d/Save/Account.dat")" 9

# 8. The analytics log on a disk that fills up: whole lines only, and one
#    log line that events are being lost.
d=$work/full-analytics
play "$d" "write:analytics.jsonl:ENOSPC:0:3000" --autoplay --levels 4
check "every analytics line is whole" "$(grep -cv '}}$' "$d/analytics.jsonl")" 0
check "the file ends with a line end" "$(tail -c 1 "$d/analytics.jsonl" | od -An -c | tr -d ' ')" '\n'
check "one line says events are being lost" "$(grep -c 'events are being lost' "$d.log")" 1

# 9. Read faults at the start are no damage. Passing ones (the first N opens
#    or reads of the archive and its backup fail, then they work) are read
#    through; lasting ones make the run play without saving. Either way
#    nothing on disk goes back, and a later start plays on every level.
for faults in "open:Account.dat:EIO:0:1" "open:Account.dat:EIO:0:2" "open:Account.dat:EIO:0:3" \
  "open:Account.dat:ENOSPC:0:1" "open:Account.dat:ENOSPC:0:3" "read:Account.dat:EIO:0:2" \
  "open:Account.dat:EIO" "read:Account.dat:EIO" "open:Account.dat.bak:EIO" "read:Account.dat.bak:EIO"; do
  d=$work/read-$RANDOM
  account "$d" 1472
  play "$d" "$faults" --autoplay --levels 1
  status=$?
  kept=$(stored "$d/Save/Account.dat")
  check "[$faults] the archive holds the levels it held" "$((kept >= 1472))" 1
  check "[$faults] the backup keeps the levels it held" "$(($(stored "$d/Save/Account.dat.bak") >= 1472))" 1
  check "[$faults] nothing is set aside as damaged" "$(ls "$d/Save" | grep -c 'damaged\|old-')" 0
  check "[$faults] a later start keeps every level" "$(($(started "$d") >= 1472))" 1
  case $faults in
    *:[0-9]) check "[$faults] a passing fault is read through: the level is won and saved" "$kept" 1473 ;;
    *.bak:*) check "[$faults] a backup that cannot be read leaves the game playing and saving" "$kept" 1473 ;;
    *) check "[$faults] the run says its progress is not saved" \
         "$(grep -c 'cannot be read just now.*saves nothing' "$d.log")" 1
       check "[$faults] and fails" "$status" 1 ;;
  esac
done

# 10. Links: nothing is written through one. The analytics log that is a link
#     is left alone (and the log says why); an archive that is a link is
#     replaced by a file of the game's own (and the log says so), its
#     target left as it was.
d=$work/links
account "$d" 1472
echo "elsewhere" >"$work/target.jsonl"
ln -s "$work/target.jsonl" "$d/analytics.jsonl"
cp "$d/Save/Account.dat" "$work/target.dat"
rm "$d/Save/Account.dat"
ln -s "$work/target.dat" "$d/Save/Account.dat"
play "$d" "" --autoplay --levels 1
check "the analytics link's target did not grow" "$(cat "$work/target.jsonl")" "elsewhere"
check "the log says analytics are not written through a link" \
  "$(grep -c 'analytics.jsonl: it is a link, and nothing is written through a link' "$d.log")" 1
check "the archive's link became a file of the game's own" "$([[ -L $d/Save/Account.dat ]] || echo file)" file
check "the link's target is as it was" "$(stored "$work/target.dat")" 1472
check "the log says the archive was a link" "$(grep -c 'Account.dat is a link to' "$d.log")" 1
check "the progress went on in the game's own file" "$(stored "$d/Save/Account.dat")" 1473

# 11. Two games on one data folder: the second says so, plays nothing and
#     writes nothing, also while the first is paused; a tool that reads the
#     account meanwhile changes nothing either.
d=$work/two-games
account "$d" 1472
"$crumble" --headless --data-dir "$d" --autoplay --levels 40 >"$d.first.log" 2>&1 &
first=$!
# The first game owns the folder once its process id is in the lock file.
for ((i = 0; i < 400; ++i)); do [[ $(cat "$d/crumble.lock" 2>/dev/null) == "$first" ]] && break; sleep 0.01; done
kill -STOP "$first"
sleep 0.2  # a write the writer thread had begun reaches the disk
files() { find "$d" -type f | sort | xargs -r md5sum; }
before=$(files)
timeout 60 "$crumble" --headless --data-dir "$d" --autoplay --levels 2 >"$d.second.log" 2>&1
status=$?
check "the second game exits with a status of its own" "$status" 6
check "the second game says the game is already open" "$(grep -c 'already open with the data folder' "$d.second.log")" 1
check "a reading tool reads the paused game's account" "$("$savetool" value "$d" Account.LevelIndex)" \
  "$(stored "$d/Save/Account.dat")"
after=$(files)
check "neither the second game nor the tool changed a file" "$([[ $before == "$after" ]] && echo same)" same
check "a writing tool refuses the folder a game has" \
  "$("$savetool" set "$d" Account.Level 1 2>&1 | grep -c 'a game is open with')" 1
kill -CONT "$first"
wait "$first"
check "the first game played on and saved every level" "$(stored "$d/Save/Account.dat")" \
  $((1472 + $(grep -c '^level ' "$d.first.log")))

exit $fail
