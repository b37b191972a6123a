#!/bin/bash
# Paper from the Windows build under wine, whose printer device context goes through wine's
# PostScript driver to CUPS, with a print scheduler of the tests' own (velair_spooler_run, from the
# Linux build) whose PDF queues are Letter (paper, the default) and A4 (other):
# - SHEET PAPER for each of the three listings, and P for a second report, make one job each with
#   its title; each job is PostScript whose pages, read back with Ghostscript, hold the lines of the
#   matching pages of the Linux build's report command (after P without the closing block's), in
#   order, at one left margin, on one grid of 66 line positions inside the printable area, nothing
#   wrapped or cut; page 1 rendered at 100 dpi has its rule of 80 underscores within the printable
#   area, on Letter and on A4;
# - a job whose hand-over finds the scheduler stopped gives up after its bound, the listing going
#   on, and reaches the scheduler whole when it wakes; a listing stopped with Esc after a pause while
#   the scheduler is stopped, the program then ended, leaves no printed pages;
# - a printer set to be used offline shows the not-ready notice and gets no job;
# - the report command with --printer: one job of the report's pages (3 sheets for 3 pages), with
#   lp:NAME=FILE the document in FILE and no job, and a printer that refuses the document, one that
#   is unknown and a FILE that cannot be made each the printer error within its bound, nothing
#   printed;
# - documents that an error cuts short (velair_spooler_probe --cut-short) are aborted, not printed;
# then the readiness check alone (velair_spooler_probe) against an unknown printer, a scheduler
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
  db_dos="C:\\$db_folder\\AIRCRAFT"
  export linux program wine_run spooler_run probe self work db_folder db db_dos
fi
# shellcheck source=screen.sh
source "$(dirname "$self")/screen.sh"
pages=$(dirname "$self")/drawn_pages.pl
offline='' frozen=''
trap 'stop_screen; [ -z "$frozen" ] || kill -CONT "$VELAIR_SCHEDULER_PID"; [ -z "$offline" ] || other_attributes 0; [ -n "$step" ] || rm -rf "$work" "$WINEPREFIX/drive_c/$db_folder"' EXIT
cd "$work" || exit 1

# The aircraft: 100, every fourth a Piper and every third a twin, and one whose name and maker hold
# characters of code page 437 beyond ASCII. The listing of all fills three pages.
all_matched=101 piper_matched=25 twins_matched=35

# From the main menu, SHEET PAPER: the search screen with the printer on.
sheet_paper() {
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
}
# P on the search screen: the printer on for the next report.
printer_on() {
  wait_for 2 76 "OFF"
  keys p
  wait_for 2 76 "ON "
}
# From the search screen with the printer on, a listing (F1, or F2 / F3 with the text typed at its
# prompt) up to its statistics with that many records, and back to the search screen, the printer
# off; listing_ms is how long the statistics took.
listing() {
  local key=$1 text=$2 matched=$3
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
}
# From the search screen, back to the main menu and out.
leave() {
  keys Escape
  wait_for 16 29 "6  EXIT TO DOS"
  keys 6
  wait_exit
}
scheduler_stopped() {
  kill -STOP "$VELAIR_SCHEDULER_PID"
  frozen=1
}
scheduler_woken() {
  kill -CONT "$VELAIR_SCHEDULER_PID"
  frozen=
}
# The hand-over waited (the scheduler was stopped indeed) for the bound of 5 s, and not longer.
waited_the_bound() {
  [ "$1" -ge 4500 ] && [ "$1" -lt 15000 ] || fail "the statistics came after $1 ms"
}

# Under the scheduler: the readiness check alone, then the full screen on the default printer and
# on the one --printer names, then the full screen cut short.
screens() {
  # The readiness check alone first: it brings wine's registry of printers in line with the
  # scheduler's (a first check in a new prefix also installs each printer's driver).
  "$wine_run" "$probe" "" "" other nosuch > warm.raw 2> warm.err < /dev/null
  start_screen "$wine_run" "$program"
  main_menu
  sheet_paper
  listing F1 "" $all_matched
  echo "ALL AIRCRAFT on SHEET PAPER, with the default printer: $listing_ms ms to the statistics"
  printer_on
  listing F3 2 $twins_matched
  echo "ENGINES 2 after P: $listing_ms ms"
  leave

  start_screen "$wine_run" "$program" --printer lp:other
  main_menu
  sheet_paper
  listing F2 piper $piper_matched
  echo "MANUFACTURER PIPER on SHEET PAPER, with --printer lp:other: $listing_ms ms"
  keys Escape
  wait_for 16 29 "6  EXIT TO DOS"
  sheet_paper
  listing F3 2 $twins_matched
  echo "ENGINES 2 on SHEET PAPER: $listing_ms ms"
  # After P with the scheduler stopped after the readiness check: handing the job over waits for it
  # until the bound of a job's step, and the listing goes on.
  printer_on
  scheduler_stopped
  listing F2 piper $piper_matched
  scheduler_woken
  echo "MANUFACTURER PIPER after P, with the scheduler stopped: $listing_ms ms"
  waited_the_bound "$listing_ms"
  offline=1
  other_attributes 0x400
  keys Escape
  wait_for 16 29 "6  EXIT TO DOS"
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
  other_attributes 0
  offline=
  echo "the printer used offline: \"Printer is not ready\""

  # A listing paused after its first row (its job begun), the scheduler stopped, Esc: the listing
  # stops, its hand-over gives up after the bound, and the program ends before the scheduler wakes.
  start_screen "$wine_run" "$program"
  main_menu
  sheet_paper
  keys F1 Space
  wait_for 17 1 "    2 AIRCRAFT 0"
  scheduler_stopped
  local start
  start=$(date +%s%N)
  keys Escape
  wait_for 16 28 "[ Any Key to Continue ]" 60
  listing_ms=$((($(date +%s%N) - start) / 1000000))
  wait_for 12 27 "Matched Records =  1 "
  keys Space
  wait_for 2 76 "OFF"
  leave
  scheduler_woken
  echo "Esc after a pause with the scheduler stopped: the statistics after $listing_ms ms, the program ended"
  waited_the_bound "$listing_ms"
}

# other_attributes VALUE: the printer's attributes in wine's registry, which keeps them from run to run.
other_attributes() {
  "$wine_run" reg add 'HKLM\System\CurrentControlSet\Control\Print\Printers\other' /v Attributes \
    /t REG_DWORD /d "$1" /f > reg.out 2>&1 < /dev/null || { cat reg.out; exit 1; }
}

# run_report NAME ARGUMENTS...: the Windows build's report command on the data base; its output in
# NAME.out and NAME.err, its exit status in NAME.status, its seconds in NAME.seconds.
run_report() {
  local name=$1 start
  shift
  start=$(date +%s%N)
  "$wine_run" "$program" report --dir "$db_dos" "$@" > "$name.out" 2> "$name.err" < /dev/null
  echo $? > "$name.status"
  echo "$((($(date +%s%N) - start) / 1000000))" > "$name.ms"
}

# Under the same scheduler: the report command on paper, and documents cut short.
commands() {
  run_report printed --printer
  # A FILE relative to the working directory.
  run_report to_file --printer "lp:other=twins.ps" --by engines 2
  run_report refused --printer lp:refusing
  run_report unknown --printer lp:nosuch
  run_report no_folder --printer "lp:other=C:\\$db_folder\\no\\such\\twins.ps"
  "$wine_run" "$probe" --cut-short other "C:\\$db_folder\\all.prn" 5000 > cut.raw 2> cut.err < /dev/null
}

if [ -n "$step" ]; then
  "$step"
  exit
fi

{
  echo "number,aircraft,engines,manufacturer,year,smoh,total_hours,service_ceiling"
  letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
  for k in $(seq 0 99); do
    maker=CESSNA
    [ $((k % 4)) = 3 ] && maker=PIPER
    engines=1
    [ $((k % 3)) = 0 ] && engines=2
    echo "$((k + 2)),${letters:k%26:1}IRCRAFT $k,$engines,$maker,1978,900,3400,14200"
  done
  printf '102,M\xc3\xbcNCHEN \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97,2,D\xc3\x96RNIER,1961,100,200,9000\n'
} > fleet.csv
"$linux" install --empty --dir "$db" > install.out 2>&1 && "$linux" import --dir "$db" fleet.csv > import.out 2>&1 ||
  { cat install.out import.out; exit 1; }
printf '"C:\\VLR\\","C:\\VLR\\ADV\\","C:\\FLY\\","C:\\VLR\\AIRPORT\\","C:\\%s\\AIRCRAFT\\","Wilbur T. Skylander",15,0,"(555) 010-0199"\r\n' \
  "$db_folder" > PARM.OVL
# The pages as the report command writes them, and as the printer's own bytes (for the probe).
for report in all:"" piper:"--by manufacturer piper" twins:"--by engines 2"; do
  # shellcheck disable=SC2086  # the options are words
  "$linux" report --dir "$db" ${report#*:} > "${report%%:*}.txt" 2>> report.err || { cat report.err; exit 1; }
done
"$linux" report --dir "$db" --printer "$WINEPREFIX/drive_c/$db_folder/all.prn" > all.prn.out 2>> report.err ||
  { cat report.err; exit 1; }
[ "$(tr -cd '\f' < all.txt | wc -c)" = 2 ] || { echo "FAIL: the listing of all is not three pages"; exit 1; }

failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected \"$2\", got \"$3\""
    failures=$((failures + 1))
  fi
}
# drawn WHAT MODE ARGUMENTS...: drawn_pages.pl's check, its figures shown.
drawn() {
  local what=$1
  shift
  perl "$pages" "$@" > drawn.out 2>&1 || { echo "FAIL: $what:"; failures=$((failures + 1)); }
  sed "s/^/  $what: /" drawn.out
}
letter="612 792" a4="595 842"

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

"$spooler_run" --pdf-queue paper --pdf-queue other=A4 --rejecting refusing --default paper --jobs "$work/paper" -- \
  bash -c "bash '$self' --step screens && bash '$self' --step commands" < /dev/null
status=$?
echo "the readiness check, a scheduler with printers (printer, answer, seconds):"
show_probe warm
check "a scheduler with printers" "(default) ready;other ready;nosuch not_ready;" "$(answers warm)"
[ "$(answers warm)" = "(default) no_default;other not_ready;nosuch not_ready;" ] &&
  echo "  (another process that had loaded winspool.drv was alive: wine did not load the scheduler's printers)"
[ $status = 0 ] || exit 1

# Jobs 1..5 from the full screen (the fifth the one whose hand-over ran past its bound: it went on,
# and reached the scheduler when it woke); 6 from the report command, 7 the probe's whole document.
check "the jobs (number, state, printer)" "1 9 paper;2 9 paper;3 9 other;4 9 other;5 9 other;6 9 paper;7 9 other;" \
  "$(tr '\n' ';' < paper/jobs)"
# A report after P prints no closing block: its pages are the report command's but the last.
for report in piper twins; do
  text=$(cat "$report.txt")
  printf '%s' "${text%$'\f'*}" > "$report.after_p.txt"
done
for job in 1:"ALL AIRCRAFT":all:letter 2:"ENGINES 2":twins.after_p:letter 3:"MANUFACTURER PIPER":piper:a4 \
  4:"ENGINES 2":twins:a4 5:"MANUFACTURER PIPER":piper.after_p:a4 6:"ALL AIRCRAFT":all:letter 7:WHOLE:all:a4; do
  IFS=: read -r number title report media <<< "$job"
  check "job $number's title" "$title" "$(cat "paper/$number.title" 2>/dev/null)"
  [ -e "paper/$number.document" ] || continue
  # shellcheck disable=SC2086  # the media's width and height
  drawn "job $number" text "$report.txt" "paper/$number.document" ${!media}
done
# shellcheck disable=SC2086
drawn "job 1 (Letter)" rule paper/1.document $letter
# shellcheck disable=SC2086
drawn "job 3 (A4)" rule paper/3.document $a4
pdf_pages=$(pdfinfo paper/paper.pdf 2>/dev/null | sed -n 's/^Pages: *//p')
check "the sheets of report --printer's job on the Letter queue" 3 "$pdf_pages"
echo "report --printer: \"$(tr -d '\r' < printed.out)\", exit $(cat printed.status), $(cat printed.ms) ms; the queue's PDF: $pdf_pages sheets"
check "report --printer" "ALL AIRCRAFT: 3 pages printed" "$(tr -d '\r' < printed.out)"

# The document into the file lp:NAME=FILE names, without a job.
check "report --printer lp:other=FILE" "0 ENGINES 2: 2 pages printed" "$(cat to_file.status) $(tr -d '\r' < to_file.out)"
if [ -e twins.ps ]; then
  # shellcheck disable=SC2086
  drawn "lp:other=FILE" text twins.txt twins.ps $a4
else
  echo "FAIL: lp:other=FILE wrote no file"
  failures=$((failures + 1))
fi
# The printer's error within its bound, nothing printed.
refused="the printer refused the document; the report was not printed"
for failed in refused@"printer lp:refusing: $refused"@6000 unknown@"printer lp:nosuch: not ready"@3000 \
  no_folder@"printer lp:other=C:\\$db_folder\\no\\such\\twins.ps: $refused"@6000; do
  IFS=@ read -r name message limit <<< "$failed"
  check "report --printer, $name" "1 velair-aircraft: $message" "$(cat "$name.status") $(tr -d '\r' < "$name.err")"
  [ "$(cat "$name.ms")" -lt "$limit" ] || { echo "FAIL: report --printer, $name, took $(cat "$name.ms") ms"; failures=$((failures + 1)); }
  echo "report --printer, $name: \"$(tr -d '\r' < "$name.err")\" after $(cat "$name.ms") ms"
done
echo "documents cut short, through the probe:"
show_probe cut
# Nothing handed over before the whole document, and nothing after it.
whole=$(sed -n 's/^WHOLE: .*, last job \([1-9][0-9]*\)$/\1/p' cut.out)
check "documents cut short" "CUT SHORT: 5000 bytes, last job 0;WHOLE: $(wc -c < "$WINEPREFIX/drive_c/$db_folder/all.prn") bytes, ended, last job $whole;CUT SHORT: 5000 bytes, last job $whole;" \
  "$(tr '\n' ';' < cut.out)"
[ -e PRINTER.PRN ] && { echo "FAIL: PRINTER.PRN was made"; failures=$((failures + 1)); }
[ $failures = 0 ] && echo "the jobs are the report command's pages, drawn, with their titles"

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
