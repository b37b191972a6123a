#!/bin/bash
# The manual page against the built program: the page describes every command the program's usage
# lists and no other, every option of each command's usage, and the version --version prints.
# Usage: man_page_program_test.sh PAGE PROGRAM VERSION
set -u
page=$1 program=$2 version=$3
status=0
fail() { echo "FAIL: $*"; status=1; }

# The first column of the lines of one section ("Commands:", "Options:") of a usage text.
section_names() { awk -v s="$1" '$0 == s {on = 1; next} /^[^ ]/ {on = 0} on && /^  [^ ]/ {print $1}'; }

usage=$("$program" --help) || fail "--help exits non-zero"
commands=$(section_names "Commands:" <<<"$usage")
[ -n "$commands" ] || fail "--help lists no command:"$'\n'"$usage"
# The page's commands: the tags of the COMMANDS section.
documented=$(awk '/^\.SH /{on = ($2 == "COMMANDS"); next} on && prev == ".TP" {print $2} {prev = $0}' "$page")

for command in $commands; do
  grep -qx "$command" <<<"$documented" || fail "the page has no COMMANDS entry for $command"
  grep -qx "\.B velair-aircraft $command" "$page" || fail "the SYNOPSIS has no line for $command"
  help=$("$program" "$command" --help) || fail "$command --help exits non-zero"
  for option in $(section_names "Options:" <<<"$help" | tr ',' ' '); do
    [[ $option == --* ]] || continue
    grep -qF -- "${option//-/\\-}" "$page" || fail "the page does not describe $command $option"
  done
done
for command in $documented; do
  grep -qx "$command" <<<"$commands" || fail "the page describes $command, which --help does not list"
done

shown=$("$program" --version) || fail "--version exits non-zero"
[ "$shown" = "velair-aircraft $version" ] || fail "--version prints \"$shown\""

exit $status
