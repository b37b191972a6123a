#!/bin/bash
# Paper from the Windows build under wine, whose winspool hands each job to CUPS, through a print
# scheduler of the tests' own (velair_spooler_run, from the Linux build): a listing on SHEET PAPER
# is one job on the default printer, another on a printer named with --printer, each with the
# report's title and, byte for byte, the text that the Linux build's report command writes for the
# same data base; with the scheduler stopped, handing a job over gives up after its bound and the
# listing goes on; a printer set to be used offline shows the not-ready notice and gets no job.
# Then the readiness check alone (velair_spooler_probe) against an unknown printer, a scheduler
# without printers, no scheduler at all and one that never answers, with the seconds each took.
#
# Wine loads the scheduler's printers into its registry when a process first loads winspool.drv,
# and not again while any process that loaded it lives: the runs here follow one another, and no
# other test's program loads it (it is loaded at the first readiness check, and only they print).
# Usage: printing.sh LINUX_PROGRAM WINDOWS_PROGRAM WINE_RUN SPOOLER_RUN PROBE
set -u
step=${2:-}
[ "${1:-}" = --step ] || step=
if [ -z "$step" ]; then
  linux=$(realpath "$1") program=$(realpath "$2") wine_run=$(realpath "$3") spooler_run=$(realpath "$4")
  probe=$(realpath "$5") self=$(realpath "$0")
  work=$(mktemp -d)
  # The data base on the prefix's drive C:, in a folder of this run's own.
  db_folder=VLRPRINT$$
  db=$WINEPREFIX/drive_c/$db_folder/AIRCRAFT
  export linux program wine_run spooler_run probe self work db_folder db
fi
# shellcheck source=screen.sh
source "$(dirname "$self")/screen.sh"
offline='' frozen=''
trap 'stop_screen; [ -z "$frozen" ] || kill -CONT "$VELAIR_SCHEDULER_PID"; [ -z "$offline" ] || other_attributes 0; [ -n "$step" ] || rm -rf "$work" "$WINEPREFIX/drive_c/$db_folder"' EXIT
cd "$work" || exit 1

# From the main menu, a listing on SHEET PAPER (F1, or F2 / F3 with the text typed at its prompt)
# up to its statistics with that many records, and back to the main menu.
print_listing() {
  local key=$1 text=$2 matched=$3
  keys 2
  wait_for 13 31 "3  MAIN MENU"
  keys 2
  local deadline=$((SECONDS + 30))
  until [ "$(text_at 2 76 3)" = "ON " ] || [ $SECONDS -ge $deadline ]; do
    [ "$(text_at 18 30 20)" = "Printer is not ready" ] && fail "the printer is not ready"
    sleep 0.05
  done
  wait_for 2 76 "ON "
  wait_for 20 27 " F1 = LIST ALPHABETICALLY"
  if [ -n "$text" ]; then
    keys "$key"
    wait_for 22 10 "Enter"
    keys "$text"
    key=Enter
  fi
  local start
  start=$(date +%s%N)
  keys "$key"
  wait_for 16 28 "[ Any Key to Continue ]" 60
  listing_ms=$((($(date +%s%N) - start) / 1000000))
  wait_for 12 27 "Matched Records =  $matched "
  keys Space
  wait_for 2 76 "OFF"
  keys Escape
  wait_for 16 29 "6  EXIT TO DOS"
}

# Under the scheduler with the printers paper (its default) and other: the readiness check alone,
# a listing on the default printer, two on other (the second with the scheduler stopped), then
# other used offline (in wine's registry of printers, as SetPrinter sets it): SHEET PAPER gives the
# notice and stays in the report choice.
screens() {
  # The readiness check alone first: it brings wine's registry of printers in line with the
  # scheduler's (a first check in a new prefix also installs each printer's driver).
  "$wine_run" "$probe" "" "" other nosuch > warm.raw 2> warm.err < /dev/null
  start_screen "$wine_run" "$program"
  main_menu
  print_listing F1 "" 61
  keys 6
  wait_exit
  echo "ALL AIRCRAFT on SHEET PAPER, with the default printer: $listing_ms ms to the statistics"

  start_screen "$wine_run" "$program" --printer lp:other
  main_menu
  print_listing F2 piper 15
  echo "MANUFACTURER PIPER on SHEET PAPER, with --printer lp:other: $listing_ms ms"
  # The same with the scheduler stopped after the readiness check: handing the job over waits for
  # it until the bound of a job's step, and the listing goes on.
  kill -STOP "$VELAIR_SCHEDULER_PID"
  frozen=1
  print_listing F2 piper 15
  kill -CONT "$VELAIR_SCHEDULER_PID"
  frozen=
  echo "the same with the scheduler stopped: $listing_ms ms"
  # The hand-over waited (the scheduler was stopped indeed) for the bound of 5 s, and not longer.
  [ "$listing_ms" -ge 4500 ] && [ "$listing_ms" -lt 15000 ] || fail "the statistics came after $listing_ms ms"
  offline=1
  other_attributes 0x400
  keys 2
  wait_for 13 31 "3  MAIN MENU"
  keys 2
  wait_for 18 30 "Printer is not ready"
  local deadline=$((SECONDS + 10))
  while [ "$(text_at 18 30 20)" = "Printer is not ready" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  # Keys typed before the choice listens again are dropped: MAIN MENU is chosen until it is taken.
  deadline=$((SECONDS + 10))
  until [ "$(text_at 16 29 14)" = "6  EXIT TO DOS" ] || [ $SECONDS -ge $deadline ]; do
    keys 3
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ "$(text_at 16 29 14)" = "6  EXIT TO DOS" ] && break
      sleep 0.1
    done
  done
  wait_for 16 29 "6  EXIT TO DOS"
  keys 6
  wait_exit
  echo "the printer used offline: \"Printer is not ready\""
}

# other_attributes VALUE: the printer's attributes in wine's registry, which keeps them from run to run.
other_attributes() {
  "$wine_run" reg add 'HKLM\System\CurrentControlSet\Control\Print\Printers\other' /v Attributes \
    /t REG_DWORD /d "$1" /f > reg.out 2>&1 < /dev/null || { cat reg.out; exit 1; }
}

if [ -n "$step" ]; then
  "$step"
  exit
fi

# 60 aircraft, every fourth a Piper, and one whose name and maker hold characters of code page 437
# beyond ASCII; two pages in all.
{
  echo "number,aircraft,engines,manufacturer,year,smoh,total_hours,service_ceiling"
  letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
  for k in $(seq 0 59); do
    maker=CESSNA
    [ $((k % 4)) = 3 ] && maker=PIPER
    engines=1
    [ $((k % 3)) = 0 ] && engines=2
    echo "$((k + 2)),${letters:k%26:1}IRCRAFT $k,$engines,$maker,1978,900,3400,14200"
  done
  printf '62,M\xc3\xbcNCHEN \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97,2,D\xc3\x96RNIER,1961,100,200,9000\n'
} > fleet.csv
"$linux" install --empty --dir "$db" > install.out 2>&1 && "$linux" import --dir "$db" fleet.csv > import.out 2>&1 ||
  { cat install.out import.out; exit 1; }
printf '"C:\\VLR\\","C:\\VLR\\ADV\\","C:\\FLY\\","C:\\VLR\\AIRPORT\\","C:\\%s\\AIRCRAFT\\","Wilbur T. Skylander",15,0,"(555) 010-0199"\r\n' \
  "$db_folder" > PARM.OVL

failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected \"$2\", got \"$3\""
    failures=$((failures + 1))
  fi
}

probe() {  # probe NAME WHAT [TOOL OPTIONS] -- PRINTERS: the probe's lines in $work/NAME.out
  local name=$1
  echo "the readiness check, $2 (printer, answer, seconds):"
  shift 2
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  "$spooler_run" "${options[@]}" --jobs "$work/$name" -- "$wine_run" "$probe" "$@" > "$name.raw" 2> "$name.err" < /dev/null ||
    { echo "FAIL: $name: the probe or its scheduler failed:"; cat "$name.err"; failures=$((failures + 1)); }
  check "$name: no job" "" "$(cat "$work/$name/jobs" 2>/dev/null)"
  show_probe "$name"
}
show_probe() {
  tr -d '\r' < "$1.raw" > "$1.out"
  sed 's/^/  /' "$1.out"
}
# The answers after the first check, which loads winspool.drv: wine's start-up of it then brings
# its registry of printers in line with the scheduler's (adds, removes), which the bound of the
# check covers too but which a busy machine may make take longer.
answers() { tail -n +2 "$work/$1.out" | cut -d' ' -f1,2 | tr '\n' ';'; }

"$spooler_run" --queue paper --default paper --queue other --jobs "$work/paper" -- bash "$self" --step screens < /dev/null
status=$?
echo "the readiness check, a scheduler with printers (printer, answer, seconds):"
show_probe warm
check "a scheduler with printers" "(default) ready;other ready;nosuch not_ready;" "$(answers warm)"
[ "$(answers warm)" = "(default) no_default;other not_ready;nosuch not_ready;" ] &&
  echo "  (another process that had loaded winspool.drv was alive: wine did not load the scheduler's printers)"
[ $status = 0 ] || exit 1
# The third is the document whose hand-over ran past its bound: it went on, and reached the
# scheduler when it woke.
check "the jobs (number, state, printer)" "1 9 paper;2 9 other;3 9 other;" "$(tr '\n' ';' < paper/jobs)"
check "the first job's title" "ALL AIRCRAFT" "$(cat paper/1.title)"
check "the second job's title" "MANUFACTURER PIPER" "$(cat paper/2.title)"
check "the third job's title" "MANUFACTURER PIPER" "$(cat paper/3.title)"
"$linux" report --dir "$db" > all.txt 2> report.err && "$linux" report --dir "$db" --by manufacturer piper > piper.txt 2>> report.err ||
  { cat report.err; exit 1; }
for job in 1:all 2:piper 3:piper; do
  number=${job%:*} report=${job#*:}
  if ! cmp -s "$report.txt" "paper/$number.document"; then
    echo "FAIL: job $number is not what the report command writes:"
    diff <(od -c "$report.txt") <(od -c "paper/$number.document") | head -20
    failures=$((failures + 1))
  fi
done
# The text is UTF-8 (not code page 437) and the listing of all fills two pages.
grep -qF "$(printf '  62 M\xc3\xbcNCHEN \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97')" paper/1.document && grep -q $'\f' paper/1.document ||
  { echo "FAIL: the listing of all is not two pages of UTF-8 text"; failures=$((failures + 1)); }
[ -e PRINTER.PRN ] && { echo "FAIL: PRINTER.PRN was made"; failures=$((failures + 1)); }
[ $failures = 0 ] && echo "the jobs are the report command's pages, with their titles"

probe empty "a scheduler without printers" -- "" "" paper
check "a scheduler without printers" "(default) no_default;paper not_ready;" "$(answers empty)"
probe none "no scheduler" --no-scheduler -- "" "" paper
check "no scheduler" "(default) no_default;paper not_ready;" "$(answers none)"
# Without the spooler's library, or with one that lacks its functions, there is no spooler.
probe library "without the spooler's library" --no-scheduler -- --library velair-no-such-library.dll "" paper --library kernel32.dll "" paper
check "without the spooler's library" "(default) no_spooler;paper no_spooler;(default) no_spooler;paper no_spooler;" \
  "$(cut -d' ' -f1,2 library.out | tr '\n' ';')"
probe mute "a scheduler that never answers" --mute -- "" paper ""
check "a scheduler that never answers" "(default) not_ready;paper not_ready;(default) not_ready;" \
  "$(cut -d' ' -f1,2 mute.out | tr '\n' ';')"
# The first check, which loads winspool.drv (whose start-up waits for the scheduler too), may take
# two seconds more, once; every later one stays within its bound.
limit=3.0
while read -r _ _ seconds; do
  awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s < l) }' || { echo "FAIL: the check took $seconds s"; failures=$((failures + 1)); }
  limit=1.0
done < mute.out

[ $failures = 0 ] || exit 1
echo "printing under wine: all passed"
