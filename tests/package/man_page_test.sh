#!/bin/bash
# The manual page: formats without a warning on every output device and through man, and carries the
# version of the program it describes.
# Usage: man_page_test.sh PAGE VERSION
set -u
page=$1 version=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

for device in ascii utf8 ps; do
  warnings=$(groff -man -ww -z -T"$device" "$page" 2>&1) || fail "groff -T$device exits non-zero"
  [ -z "$warnings" ] || fail "groff -T$device warns:"$'\n'"$warnings"
done
for locale in C C.UTF-8; do
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man -l exits non-zero in $locale"
  [ -z "$warnings" ] || fail "man -l warns in $locale:"$'\n'"$warnings"
done

title=$(grep -m1 '^\.TH ' "$page")
[[ $title == *"\"velair-aircraft $version\""* ]] || fail "the title line does not name version $version: $title"

exit $status
