#!/bin/bash
# The zip as a Windows user gets it (make windows-zip): the program as built, the Windows README and
# the manual page formatted for Windows, each plain ASCII with CR LF in lines of 80 columns at most,
# naming nothing that only Linux has (the developers' commands, Linux paths, FIFOs, the lp command,
# LPT1.PRN, drive C: as the working directory) and telling what a Windows user needs (drive C:'s
# own folder, PRINTER.PRN, the default printer, Windows paths); every option they name is one the
# program's usage lists, and every command line they show starts with a command it has.
# Usage: zip_test.sh ZIP VERSION PROGRAM README_SOURCE WINE_RUN CMAKE
set -u
zip=$1 version=$2 program=$3 readme_source=$4 wine_run=$5 cmake=$6
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -f "$zip" ] || { echo "FAIL: no zip $zip (make windows-zip makes it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$cmake" -E tar xf "$zip") || { echo "FAIL: $zip does not unpack"; exit 1; }

top=velair-aircraft-$version
contents=$(cd "$work" && find . -type f | sort | tr '\n' ' ')
expected="./$top/README.txt ./$top/velair-aircraft.exe ./$top/velair-aircraft.txt "
[ "$contents" = "$expected" ] || fail "the zip holds \"$contents\", not \"$expected\""
readme=$work/$top/README.txt manual=$work/$top/velair-aircraft.txt
cmp -s "$program" "$work/$top/velair-aircraft.exe" || fail "the zip's program is not the one built (a stale zip?)"
cmp -s <(sed 's/$/\r/' "$readme_source") "$readme" || fail "README.txt is not $readme_source with CR LF"

# What only Linux has, or only the developers: the lp command (not lp as --printer's WHERE, which
# is the Windows default printer), its spooler's settings, Linux paths and devices, the shell's
# process substitution, FIFOs, the Linux printer file and the Linux mapping of drive C:.
linux_only=(
  "make run" "make test" "make windows" "make install" "man -l" "HACKING" "README.md" "docs/"
  "apt-get" "sudo " "Debian" "dpkg" "/srv" "/dev/" "/usr/" "/home/" "~/" "\$HOME" ">(" "FIFO"
  "mkfifo" "gzip" "| lp" "lp(1)" "lpoptions" "LPDEST" "CUPS" "libcups" "LPT1.PRN" "./lp" "./VLR"
  "is the current directory" "is the working directory" "host path" "xterm" "tmux" "rxvt"
  "Linux console" "flock"
)
# What each must tell.
readme_needs=(
  "double-click" "cmd" "install --dir C:\\VLR\\AIRCRAFT" "PARM.OVL" "C:\\VLR\\AIRCRAFT\\: that folder of drive C:"
  "PRINTER.PRN" "the Windows default printer" "--printer \"lp:" "VELAIR_PRINTER" "VELAIR.LCK" "\\\\server\\share\\"
  "\\\\?\\C:\\" "velair-aircraft /?" "velair-aircraft.txt"
)
manual_needs=(
  "velair-aircraft $version" "NAME" "SYNOPSIS" "DESCRIPTION" "COMMANDS" "OPTIONS" "KEYS" "FILES"
  "ENVIRONMENT" "EXIT STATUS" "EXAMPLES" "C:\\VLR\\AIRCRAFT\\ is that folder of drive C:" "PRINTER.PRN"
  "the Windows default printer" "VELAIR.LCK" "\\\\server\\share\\" "console"
)

text_checks() {  # text_checks FILE NAME: Windows text, and none of the Linux words
  local file=$1 name=$2 word lines
  [ -s "$file" ] || { fail "$name is empty"; return; }
  lines=$(grep -c '' "$file")
  [ "$(grep -c $'\r$' "$file")" = "$lines" ] || fail "$name has lines that do not end in CR LF"
  LC_ALL=C grep -n '[^[:print:]'$'\r'']' "$file" | head -3 | sed "s/^/  $name: not plain ASCII: /" | grep . &&
    fail "$name holds bytes that are not printable ASCII"
  LC_ALL=C awk -v name="$name" '{ sub(/\r$/, "") } length > 80 { print "  " name ":" NR ": " length " columns"; n++ }
    END { exit n > 0 }' "$file" || fail "$name has lines longer than 80 columns"
  for word in "${linux_only[@]}"; do
    grep -n -i -F -- "$word" "$file" | head -3 | sed "s/^/  $name:/" | grep . && fail "$name names \"$word\""
  done
}
needs() {  # needs FILE NAME WORDS...: each in the text, wherever its lines break
  local file=$1 name=$2 word text
  shift 2
  text=$(tr -s ' \r\n' '   ' < "$file")
  for word in "$@"; do
    grep -q -F -- "$word" <<<"$text" || fail "$name does not tell \"$word\""
  done
}
text_checks "$readme" README.txt
text_checks "$manual" velair-aircraft.txt
needs "$readme" README.txt "${readme_needs[@]}"
needs "$manual" velair-aircraft.txt "${manual_needs[@]}"

# The program's commands (the first column of its usage's list of them) and every option that its
# usage and its commands' name, under wine.
usage=$("$wine_run" "$program" --help < /dev/null | tr -d '\r') || fail "--help exits non-zero"
commands=$(awk '/^(Sub)?[Cc]ommands:$/ {on = 1; next} /^[^ ]/ {on = 0} on && /^  [^ ]/ {print $1}' <<<"$usage")
[ -n "$commands" ] || fail "--help lists no command:"$'\n'"$usage"
helps=$usage
for command in $commands; do
  helps+=$'\n'$("$wine_run" "$program" "$command" --help < /dev/null | tr -d '\r')
done
known=$(grep -o -E -- '--[a-z][a-z-]*' <<<"$helps" | sort -u)
for file in "$readme" "$manual"; do
  name=$(basename "$file")
  for option in $(grep -o -E -- '--[a-z][a-z-]*' "$file" | sort -u); do
    grep -qx -- "$option" <<<"$known" || fail "$name names $option, which no usage lists"
  done
  # The command lines shown (the README's indented lines, the manual's EXAMPLES): each starts with
  # a command, an option or /?.
  while read -r first; do
    [[ $first == -* || $first == "/?" ]] && continue
    grep -qxF -- "$first" <<<"$commands" || fail "$name shows \"velair-aircraft $first\", which is no command"
  done < <(tr -d '\r' < "$file" | { [ "$file" = "$manual" ] && sed -n '/^EXAMPLES$/,$p' || cat; } |
             sed -n -E 's/^ {4,}velair-aircraft ([^ ]+).*/\1/p' | sort -u)
done

[ $status = 0 ] && echo "the zip: the program as built, README.txt and velair-aircraft.txt in Windows text, no Linux words"
exit $status
