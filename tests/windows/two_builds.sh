#!/bin/bash
# Both systems' builds on one aircraft directory, as on a share that a Linux and a Windows machine
# both use: the Windows build under wine beside the Linux build. Each waits for the other's lock:
# an import of one half-way (its journal seen) and an import of the other started then, both ways
# round; check and repair of one while the other imports; the full screen of one saving a record
# while the other imports. Every round ends with both builds' check clean and every row there under
# numbers without gaps.
# Usage: two_builds.sh LINUX_PROGRAM WINDOWS_PROGRAM WINE_RUN
set -u
linux=$1 windows=$2 wine_run=$3
work=$(mktemp -d)
# shellcheck source=screen.sh
source "$(dirname "$0")/screen.sh"
trap 'stop_screen; rm -rf "$work" "$WINEPREFIX/drive_c/TWOBUILDS"' EXIT
cd "$work" || exit 1
waiting="waiting for another copy of the program that is writing the data base"

lin() { "$linux" "$@" < /dev/null; }
win() { "$wine_run" "$windows" "$@" < /dev/null; }
# The Linux build on a slow disk: each flush takes 0.3 s more, so that its import holds the lock
# for seconds, as the Windows build's does under wine.
slow_lin() {
  strace -f -o /dev/null -e trace=fdatasync,fsync -e inject=fdatasync,fsync:delay_exit=300000 \
    "$linux" "$@" < /dev/null
}
# rows FILE NAME COUNT: a CSV of COUNT aircraft without numbers.
rows() {
  { printf 'aircraft,engines\r\n'; seq -f "$2 %g,1" "$3" | sed 's/$/\r/'; } > "$1"
}
rows lin.csv "LINUX" 3000
rows win.csv "WINDY" 3000
# wait_journal DIR: an import has written its journal there (within 60 s).
wait_journal() {
  local deadline=$((SECONDS + 60))
  while [ ! -e "$1/AIRCRAFT.IMP" ]; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL: no import journal in $1"; exit 1; }
    sleep 0.005
  done
}
# ran NAME STATUS TEXT: the run NAME (NAME.out, NAME.err, NAME.status) ended with STATUS and wrote
# TEXT on standard output.
ran() {
  [ "$(cat "$1.status")" = "$2" ] && grep -qxF "$3" "$1.out" ||
    { echo "FAIL: $1 exited $(cat "$1.status"), not $2 with \"$3\":"; cat "$1.out" "$1.err"; exit 1; }
}
# waited NAME: the run said that it waited for the other copy, and waited more than a second.
waited() {
  grep -qF "$waiting" "$1.err" || { echo "FAIL: $1 did not say that it waited:"; cat "$1.err"; exit 1; }
  [ "$(cat "$1.seconds")" -ge 1 ] || { echo "FAIL: $1 waited less than a second"; exit 1; }
}
# run NAME COMMAND...: runs it, its output into NAME.*, the seconds it took into NAME.seconds.
run() {
  local name=$1 start=$SECONDS
  shift
  "$@" > "$name.out" 2> "$name.err"
  echo $? > "$name.status"
  echo $((SECONDS - start)) > "$name.seconds"
}
# sound DIR DOS_DIR COUNT: both builds' check clean, COUNT records numbered 2..COUNT+1.
sound() {
  lin check --dir "$1" > check.out 2>&1 || { echo "FAIL: the Linux check:"; cat check.out; exit 1; }
  win check --dir "$2" > check.out 2>&1 || { echo "FAIL: the Windows check:"; cat check.out; exit 1; }
  lin export --dir "$1" --output all.csv || exit 1
  tail -n +2 all.csv | cut -d, -f1 | sort -n > numbers
  seq 2 $(($3 + 1)) | cmp -s - numbers ||
    { echo "FAIL: not the numbers 2..$(($3 + 1)): $(wc -l < numbers) records"; exit 1; }
}
fresh() { rm -rf "$1" && lin install --dir "$1" --empty > /dev/null || exit 1; }

# imports_meet FIRST FIRST_ROWS SECOND SECOND_ROWS: an import by each (lin, slow_lin or win), the
# second started while the first's is half-way; the second waits, and both are whole.
imports_meet() {
  fresh db
  run first "$1" import --dir db "$2" &
  wait_journal db
  run second "$3" import --dir db "$4"
  wait
  ran first 0 "imported 3000 records"
  ran second 0 "imported 3000 records"
  waited second
  sound db db 6000
}
imports_meet win win.csv lin lin.csv
echo "a Linux import started while a Windows import ran: both whole, check clean"
imports_meet slow_lin lin.csv win win.csv
echo "a Windows import started while a Linux import ran: both whole, check clean"

# readers_wait IMPORTER ROWS READER: check and repair of READER started while IMPORTER's import is
# half-way wait for it: they judge the data base it leaves, never a half-written batch, and take
# nothing back.
readers_wait() {
  fresh db
  run import "$1" import --dir db "$2" &
  wait_journal db
  run check "$3" check --dir db &
  run repair "$3" repair --dir db &
  wait
  ran import 0 "imported 3000 records"
  ran check 0 "0 problems"
  ran repair 0 "no problems; nothing changed"
  waited check
  waited repair
  sound db db 3000
}
readers_wait win win.csv lin
echo "a Linux check and repair waited for a Windows import"
readers_wait slow_lin lin.csv win
echo "a Windows check and repair waited for a Linux import"

# The full screen of each build saves a new record while the other's import runs, on an aircraft
# directory of this test's own on the prefix's drive C: (C:\TWOBUILDS\AIRCRAFT\ for the Windows
# build, its host path for the Linux build), named in each one's PARM.OVL.
shared=$WINEPREFIX/drive_c/TWOBUILDS/AIRCRAFT
# parameters AIRCRAFT_DIRECTORY: PARM.OVL's items, with the aircraft directory given.
parameters() {
  printf '"C:\\VLR\\","C:\\VLR\\ADV\\","C:\\FLY\\","C:\\VLR\\AIRPORT\\","%s","Wilbur T. Skylander",15,1,"(555) 010-0199"\r\n' "$1"
}
mkdir -p linux windows
parameters "$shared/" > linux/PARM.OVL
parameters 'C:\TWOBUILDS\AIRCRAFT\' > windows/PARM.OVL
# add_on_form NUMBER NAME: from the main menu, the new record on the form, ready to be saved.
add_on_form() {
  main_menu
  keys 1
  wait_for 1 30 " WORK WITH  "
  keys F2
  wait_for 20 17 "Enter NEW record number or press [RET]"
  keys "$1" Enter
  wait_for 1 74 "$1"
  wait_cursor 4 14
  keys "$2" Enter
  wait_cursor 4 54
  keys PageDown
  wait_cursor 15 23
  keys Enter
  wait_for 20 26 "F1 = SAVE THIS FILE"
}
# saved_and_left: F1 saves (after the other build's import: up to 60 s), then the program ends.
saved_and_left() {
  keys F1
  wait_for 1 30 " WORK WITH  " 60
  keys Escape
  wait_for 16 29 "6  EXIT TO DOS"
  keys 6
  wait_exit
}

rm -rf "$WINEPREFIX/drive_c/TWOBUILDS" && mkdir -p "$WINEPREFIX/drive_c/TWOBUILDS" && fresh "$shared"
(cd linux && start_screen "$linux")
add_on_form 9000 "LINUX FLYER"
run w-import win import --dir 'C:\TWOBUILDS\AIRCRAFT' win.csv &
wait_journal "$shared"
saved_and_left
wait
ran w-import 0 "imported 3000 records"
lin export --dir "$shared" --output all.csv || exit 1
grep -q '^9000,LINUX FLYER,' all.csv || { echo "FAIL: the Linux form's record is not there"; exit 1; }
grep -c '^[0-9]*,WINDY ' all.csv | grep -qx 3000 || { echo "FAIL: not every imported row is there"; exit 1; }
lin check --dir "$shared" > check.out 2>&1 || { echo "FAIL: check:"; cat check.out; exit 1; }
echo "the Linux full screen saved while a Windows import ran: both there, check clean"

fresh "$shared"
(cd windows && start_screen "$wine_run" "$windows")
add_on_form 9001 "WINE FLYER"
run l-import slow_lin import --dir "$shared" lin.csv &
wait_journal "$shared"
saved_and_left
wait
ran l-import 0 "imported 3000 records"
lin export --dir "$shared" --output all.csv || exit 1
grep -q '^9001,WINE FLYER,' all.csv || { echo "FAIL: the Windows form's record is not there"; exit 1; }
grep -c '^[0-9]*,LINUX ' all.csv | grep -qx 3000 || { echo "FAIL: not every imported row is there"; exit 1; }
win check --dir 'C:\TWOBUILDS\AIRCRAFT' > check.out 2>&1 || { echo "FAIL: check:"; cat check.out; exit 1; }
echo "the Windows full screen saved while a Linux import ran: both there, check clean"
