#!/bin/bash
# Letters outside ASCII with the Windows build under wine: on a console (read back from its cells,
# in an 80 x 25 tmux window) standard output and error show the characters themselves; a file keeps
# the UTF-8 bytes; and a folder's name with such letters reaches the program from cmd and from a
# batch file (which cmd reads in the console's code page, 437).
# Usage: text_outside_ascii.sh WINDOWS_PROGRAM WINE_RUN
set -u
program=$1 wine_run=$2
work=$(mktemp -d)
# shellcheck source=screen.sh
source "$(dirname "$0")/screen.sh"
trap 'stop_screen; rm -rf "$work"' EXIT
cd "$work" || exit 1
# A copy beside the batch file, which names it the Windows way.
cp "$program" velair-aircraft.exe

printf 'aircraft,engines,manufacturer\nF\xc3\xbcr R\xc3\xa9gis,1,Soci\xc3\xa9t\xc3\xa9\n' > rows.csv
{ "$wine_run" ./velair-aircraft.exe install --empty --dir 'Flotte_é' &&
  "$wine_run" ./velair-aircraft.exe import --dir 'Flotte_é' rows.csv; } > setup.out 2>&1 < /dev/null ||
  { echo "FAIL: the data base could not be made:"; cat setup.out; exit 1; }

# On the console: the export (standard output) and a message naming a file (standard error); then
# the same export into a file while standard error stays on the console.
cat > on_console.sh <<EOF
$(printf '%q' "$wine_run") ./velair-aircraft.exe export --dir Flotte_é
$(printf '%q' "$wine_run") ./velair-aircraft.exe import --dir Flotte_é Liste_ü.csv
$(printf '%q' "$wine_run") ./velair-aircraft.exe export --dir Flotte_é > exported.csv
echo "all run"
EOF
start_screen bash on_console.sh
deadline=$((SECONDS + 60))
until screen | grep -qx 'all run'; do
  [ $SECONDS -lt $deadline ] || fail "the commands did not end"
  sleep 0.1
done

grep -q $'\n2,F\xc3\xbcR R\xc3\xa9GIS,1,,,,,SOCI\xc3\xa9T\xc3\xa9,' <(printf '\n'; cat exported.csv) ||
  { echo "FAIL: the file does not hold the UTF-8 bytes:"; od -c exported.csv | head -20; exit 1; }
# Every line of the export as the console shows it, then the message: lines of more than 80
# characters on rows of 80.
expected=$(tr -d '\r' < exported.csv; echo "velair-aircraft: Liste_ü.csv: no such file")
expected=$(while IFS= read -r line; do
  for ((i = 0; i == 0 || i < ${#line}; i += 80)); do echo "${line:i:80}"; done
done <<< "$expected")
shown=$(screen | head -n "$(echo "$expected" | wc -l)")
if [ "$shown" != "$expected" ]; then
  echo "FAIL: the console shows other text:"
  diff <(echo "$expected") <(echo "$shown")
  exit 1
fi
echo "console: the export and the message shown as written; the file in UTF-8"

# A folder's name from cmd's command line and from a batch file in code page 437 (0x82 is é).
"$wine_run" cmd /c velair-aircraft.exe check --dir Flotte_é > from_cmd.out 2>&1 < /dev/null
printf '@velair-aircraft.exe check --dir Flotte_\x82\r\n' > check.bat
"$wine_run" cmd /c check.bat > from_batch.out 2>&1 < /dev/null
for run in from_cmd from_batch; do
  [ "$(tr -d '\r' < $run.out)" = "0 problems" ] || { echo "FAIL: $run: $(cat $run.out)"; exit 1; }
done
echo "cmd and a batch file: the folder named with é found"
