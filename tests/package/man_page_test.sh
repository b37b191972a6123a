#!/bin/bash
# The manual page: formats without a warning on every output device and through man, for Linux and
# for Windows (the register windows set, as the Windows zip formats it), and carries the version of
# the program it describes; formatted for Linux it names the Linux printer file, not the Windows one.
# Usage: man_page_test.sh PAGE VERSION
set -u
page=$1 version=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

for windows in 0 1; do
  for device in ascii utf8 ps; do
    warnings=$(groff -man -ww -z -T"$device" -rwindows=$windows "$page" 2>&1) ||
      fail "groff -T$device -rwindows=$windows exits non-zero"
    [ -z "$warnings" ] || fail "groff -T$device -rwindows=$windows warns:"$'\n'"$warnings"
  done
done
for locale in C C.UTF-8; do
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man -l exits non-zero in $locale"
  [ -z "$warnings" ] || fail "man -l warns in $locale:"$'\n'"$warnings"
done

linux=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
grep -q 'LPT1\.PRN' <<<"$linux" || fail "the Linux page does not name LPT1.PRN"
grep -q 'PRINTER\.PRN' <<<"$linux" && fail "the Linux page names the Windows printer file PRINTER.PRN"

title=$(grep -m1 '^\.TH ' "$page")
[[ $title == *"\"velair-aircraft $version\""* ]] || fail "the title line does not name version $version: $title"

exit $status
