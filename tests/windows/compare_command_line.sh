#!/bin/bash
# The command line of the Windows build under wine against the Linux build's, on the same inputs:
# the same standard output and error (paths aside), the same exit codes, and data files that are
# the same byte for byte after every step. Output goes to files, never through a pipe: wine's
# background processes would hold a pipe open after the program has ended.
# Usage: compare_command_line.sh LINUX_PROGRAM WINDOWS_PROGRAM WINE_RUN
set -u
linux=$1 windows=$2 wine_run=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows"

# An import file with what the formats care about: quotes, commas, CR LF, a character of code page
# 437 beyond ASCII, a lower-case name that is stored upper case, and a row that is refused.
printf 'aircraft,engines,model,power_plant\r\n"Bonanza, ""V-tail""",1,V35B,CONTINENTAL\r\ncaf\xc3\xa9 Cub,1,J3,LYCOMING\r\n' > "$work/good.csv"
printf 'aircraft,engines\r\n"unclosed,1\r\n' > "$work/bad.csv"
printf '[{"aircraft":"Dakota","engines":"1"}]\n' > "$work/more.json"
# An update of those records: one renamed to another letter, one with a column changed, one as it is
# stored, one new; and one that is refused.
printf 'number,aircraft,engines\r\n3,Beech Bonanza,1\r\n4,CAF\xc3\x89 CUB,2\r\n5,DAKOTA,1\r\n,Zlin,1\r\n' > "$work/update.csv"
printf 'number,aircraft,engines\r\n3,Beech,123\r\n1,one,1\r\n' > "$work/update-bad.csv"
for side in linux windows; do cp "$work"/*.csv "$work"/*.json "$work/$side/"; done

failures=0
step=0
run() {  # run NAME [ARGS...]: both programs in their own folder, stdin from the file named by $input
  local name=$1
  shift
  step=$((step + 1))
  (cd "$work/linux" && "$linux" "$@" < "${input:-/dev/null}" > "../$step.linux.out" 2> "../$step.linux.err"; echo $? > "../$step.linux.rc")
  (cd "$work/windows" && "$wine_run" "$windows" "$@" < "${input:-/dev/null}" > "../$step.windows.out" 2> "../$step.windows.err"; echo $? > "../$step.windows.rc")
  # A path the program names is the host's own: wine's spells the folder with drive Z: and
  # backslashes, as Windows users write paths (on a line that names one, the inputs hold no other
  # backslash). A backup's name holds the time it was made.
  FOLDER="$work/linux/" perl -pi -e 's/\Q$ENV{FOLDER}\E/HOST\//g; s/BACKUP-\d{8}-\d{6}/BACKUP-TIME/g' \
    "$work/$step.linux.out" "$work/$step.linux.err"
  FOLDER="Z:$(echo "$work/windows/" | tr / '\\')" perl -pi -e 's/\Q$ENV{FOLDER}\E/HOST\//g and s#\\#/#g; s/BACKUP-\d{8}-\d{6}/BACKUP-TIME/g' \
    "$work/$step.windows.out" "$work/$step.windows.err"
  # The printer file's name is the system's own (LPT1 is the port itself on Windows).
  sed -i 's/PRINTER\.PRN/LPT1.PRN/g' "$work/$step.windows.out" "$work/$step.windows.err"
  for part in rc out err; do
    if ! cmp -s "$work/$step.linux.$part" "$work/$step.windows.$part"; then
      echo "FAIL step $step ($name): $part differs"
      diff <(od -c "$work/$step.linux.$part") <(od -c "$work/$step.windows.$part") | head -20
      failures=$((failures + 1))
    fi
  done
  # Every data file the same, byte for byte (the lock file is the Windows build's own), and the same
  # symbolic links with the same texts: a link replaced by a file shows in both lists.
  local l w
  l=$(cd "$work/linux" && find . \( -type f -o -type l \) ! -name VELAIR.LCK ! -path '*BACKUP-*' -printf '%y %p %l\n' | sort)
  w=$(cd "$work/windows" && find . \( -type f -o -type l \) ! -name VELAIR.LCK ! -path '*BACKUP-*' -printf '%y %p %l\n' | sort)
  if [ "$l" != "$w" ]; then
    echo "FAIL step $step ($name): the files differ:"; diff <(echo "$l") <(echo "$w"); failures=$((failures + 1))
  else
    l=$(echo "$l" | sed -n 's/^f \(.*\) $/\1/p')
    while read -r f; do
      [ -n "$f" ] || continue
      cmp -s "$work/linux/$f" "$work/windows/$f" || { echo "FAIL step $step ($name): $f differs"; failures=$((failures + 1)); }
    done <<< "$l"
  fi
  echo "step $step ($name): exit $(cat "$work/$step.linux.rc"): $(cat "$work/$step.linux.out" "$work/$step.linux.err" | head -c 100 | tr '\n\r' '  ')"
}

input='' run install install --dir db
input='' run install-again install --dir db
input='' run import import --dir db good.csv
input='' run import-refused import --dir db bad.csv
input=$work/more.json run import-stdin import --dir db --format json -
input='' run export-csv export --dir db
input='' run export-json export --dir db --format json
input='' run export-file export --dir db --output out.csv
input='' run check check --dir db
input='' run report report --dir db --by name
input='' run report-file report --dir db --by engines 1 --output engines.txt
# Symbolic links, which wine shows on drive Z: as the files they lead to: a chain of two, and one in
# a folder of its own leading back up, are followed and the file at the end replaced, the links
# kept; a link to a data base file and a second hard name of one are refused.
for side in linux windows; do
  (cd "$work/$side" && mkdir sub && ln -s out.csv link.csv && ln -s link.csv chain.csv &&
    ln -s ../engines.txt sub/report-link.txt && ln -s db/AIRCRAFT.DAT data-link.csv && ln db/RECORD.IDX hard.csv)
done
input='' run export-through-links export --dir db --format json --output chain.csv
input='' run report-through-link report --dir db --by name --output sub/report-link.txt
input='' run export-to-data-link export --dir db --output data-link.csv
input='' run export-to-hard-name export --dir db --output hard.csv
printf 'x' >> "$work/linux/db/RECORD.IDX"; printf 'x' >> "$work/windows/db/RECORD.IDX"
input='' run check-damaged check --dir db
input='' run repair repair --dir db
input='' run check-repaired check --dir db
input='' run update-dry-run import --dir db --update --dry-run --verbose update.csv
input='' run update import --dir db --update --verbose update.csv
input='' run update-again import --dir db --update update.csv
input='' run update-refused import --dir db --update update-bad.csv
input='' run update-refused-dry-run import --dir db --update --dry-run update-bad.csv
input='' run export-updated export --dir db
input='' run check-updated check --dir db
input='' run usage export --no-such-option
input='' run missing-dir check --dir no-such-folder

# With no arguments and no console the full-screen program cannot run: it says so and exits 1 at
# once, never waiting for a key (the time limit only keeps a wait from hanging the test).
(cd "$work/windows" && timeout 60 "$wine_run" "$windows" < /dev/null > ../no-console.out 2> ../no-console.err; echo $? > ../no-console.rc)
if [ "$(cat "$work/no-console.rc")" != 1 ] || [ -s "$work/no-console.out" ] ||
  [ "$(cat "$work/no-console.err")" != "velair-aircraft: standard input and output must be a console" ]; then
  echo "FAIL no console: exit $(cat "$work/no-console.rc"): $(cat "$work/no-console.out" "$work/no-console.err")"
  failures=$((failures + 1))
else
  echo "no console: exit 1: $(cat "$work/no-console.err")"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures difference(s) between the Linux and the Windows build"
  exit 1
fi
echo "the Linux and the Windows build agree on $step steps"
