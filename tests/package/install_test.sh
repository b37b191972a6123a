#!/bin/bash
# The install rules: the program and the manual page land under the prefix inside DESTDIR, where man
# finds the page.
# Usage: install_test.sh CMAKE BUILD_DIR PROGRAM PAGE
set -u
cmake=$1 build=$2 program=$3 page=$4
status=0
fail() { echo "FAIL: $*"; status=1; }

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
prefix=/opt/velair-test

log=$(DESTDIR=$dest "$cmake" --install "$build" --prefix "$prefix" 2>&1) ||
  fail "cmake --install exits non-zero:"$'\n'"$log"

bin=$dest$prefix/bin/velair-aircraft
man1=$dest$prefix/share/man/man1/velair-aircraft.1
[ -x "$bin" ] || fail "no executable $bin"
cmp -s "$program" "$bin" || fail "$bin differs from the built program"
cmp -s "$page" "$man1" || fail "$man1 differs from the page in the sources"
found=$(MANPATH= man -M "$dest$prefix/share/man" -w velair-aircraft 2>&1) || fail "man does not find the page: $found"
[ "$found" = "$man1" ] || fail "man finds $found, not $man1"
leftover=$(find "$dest" -type f ! -path "$bin" ! -path "$man1")
[ -z "$leftover" ] || fail "installed more than the program and the page:"$'\n'"$leftover"

exit $status
