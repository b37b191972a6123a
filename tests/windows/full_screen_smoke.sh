#!/bin/bash
# The full screen of the Windows build under wine, in an 80 x 25 tmux window: the title, the main
# menu, a record fetched, a record added and saved, a listing of all, INSTALL, the way out; then the
# data files checked by the program's own check and export. Every step waits for what the screen must
# show, with a deadline, and prints the screen when it does not come.
# Usage: full_screen_smoke.sh WINDOWS_PROGRAM WINE_RUN
set -u
program=$1 wine_run=$2
work=$(mktemp -d)
# shellcheck source=screen.sh
source "$(dirname "$0")/screen.sh"
trap 'stop_screen; rm -rf "$work"' EXIT
cd "$work" || exit 1

# A data base where PARM.OVL puts it by default (C:\VLR\AIRCRAFT\, on the prefix's drive C:), made
# by the command line, which makes both folders.
rm -rf "$WINEPREFIX/drive_c/VLR"
"$wine_run" "$program" install --dir 'C:\VLR\AIRCRAFT' > install.out 2>&1 < /dev/null || { cat install.out; exit 1; }

start_screen "$wine_run" "$program"
# The title gives way to the main menu by itself.
main_menu
echo "title, main menu"

keys 1
wait_for 1 30 " WORK WITH  "
keys F1
wait_for 20 12 "Enter AIRCRAFT NAME or NUMBER and/or press [RET]"
keys 2 Enter
wait_for 1 30 "    EDIT    "
wait_for 4 14 "SKYHAWK N1190F"
echo "record 2 fetched"
keys Escape
wait_for 1 30 " WORK WITH  "

keys F2
wait_for 20 17 "Enter NEW record number or press [RET]"
keys 3 Enter
wait_for 1 74 "   3"
wait_cursor 4 14
keys "WINE FLYER" Enter
wait_cursor 4 54
keys PageDown
wait_cursor 15 23
keys Enter
wait_for 20 26 "F1 = SAVE THIS FILE"
keys F1
wait_for 1 30 " WORK WITH  "
echo "record 3 added"
keys Escape
wait_for 16 29 "6  EXIT TO DOS"

keys 2
wait_for 13 31 "3  MAIN MENU"
keys 1
wait_for 20 27 " F1 = LIST ALPHABETICALLY"
keys F1
wait_for 16 28 "[ Any Key to Continue ]"
wait_for 12 27 "Matched Records =  2 "
echo "listing of all: 2 records"
keys Space
wait_for 20 27 " F1 = LIST ALPHABETICALLY"
keys Escape
wait_for 16 29 "6  EXIT TO DOS"

# INSTALL (entry 5) into an empty folder, then into the same folder again over the overwrite notice
# (the first installation's files kept in a backup), then into a folder that is not there: the disk
# message and its notice, and no folder made.
mkdir -p "$WINEPREFIX/drive_c/VLR/PLANES"
install_into() {  # install_into ANSWER READY_TEXT
  keys 5
  wait_for 13 27 "Please input complete path"
  keys "$1" Enter
  wait_for 15 $(((80 - ${#2}) / 2)) "$2"
  wait_for 17 26 "Do you wish to continue Y-N"
  keys y
}
install_into 'c:\vlr\planes' 'Ready to install C:\VLR\PLANES\'
wait_for 16 29 "6  EXIT TO DOS"
echo "installed into C:\VLR\PLANES"
install_into 'c:\vlr\planes' 'Ready to install C:\VLR\PLANES\'
wait_for 8 21 "You already have some aircraft files."
wait_for 10 17 "Do you wish to OVERWRITE and DESTROY them? Y-N"
keys y
wait_for 16 29 "6  EXIT TO DOS"
echo "installed into C:\VLR\PLANES again over the overwrite notice"
install_into 'c:\vlr\nowhere' 'Ready to install C:\VLR\NOWHERE\'
wait_for 12 11 "A DISK error has occurred. Probably bad floppy/open drive."
wait_for 8 11 "Please check your floppy disk for open door or bad floppy."
keys n
wait_for 16 29 "6  EXIT TO DOS"
echo "installation into a missing folder: the disk message and its notice"
keys 6
wait_exit
echo "left with exit status 0"

# The files as the screens left them: sound, and holding both records.
"$wine_run" "$program" check > check.out 2>&1 < /dev/null || { echo "FAIL: check"; cat check.out; exit 1; }
"$wine_run" "$program" export > export.csv 2> export.err < /dev/null || { echo "FAIL: export"; cat export.err; exit 1; }
grep -q '^2,SKYHAWK N1190F,' export.csv && grep -q '^3,WINE FLYER,' export.csv ||
  { echo "FAIL: the records are not in the files:"; cat export.csv; exit 1; }
echo "the data base is sound and holds records 2 and 3"

planes=$WINEPREFIX/drive_c/VLR/PLANES
"$wine_run" "$program" check --dir 'C:\VLR\PLANES' > check.out 2>&1 < /dev/null ||
  { echo "FAIL: check of C:\VLR\PLANES"; cat check.out; exit 1; }
"$wine_run" "$program" export --dir 'C:\VLR\PLANES' > planes.csv 2> export.err < /dev/null ||
  { echo "FAIL: export of C:\VLR\PLANES"; cat export.err; exit 1; }
[ "$(grep -c '^[0-9]' planes.csv)" = 1 ] && grep -q '^2,SKYHAWK N1190F,' planes.csv ||
  { echo "FAIL: C:\VLR\PLANES does not hold the sample record alone:"; cat planes.csv; exit 1; }
for name in AIRCRAFT.DAT RECORD.IDX A.IDX Z.IDX; do
  [ -f "$planes/$name" ] || { echo "FAIL: no $name in C:\VLR\PLANES:"; ls -R "$planes"; exit 1; }
done
backups=("$planes"/BACKUP-*)
[ ${#backups[@]} = 1 ] && [ -f "${backups[0]}/RECORD.IDX" ] && [ -f "${backups[0]}/AIRCRAFT.DAT" ] ||
  { echo "FAIL: not one backup of the first installation in C:\VLR\PLANES:"; ls -R "$planes"; exit 1; }
[ ! -e "$WINEPREFIX/drive_c/VLR/NOWHERE" ] || { echo "FAIL: the failed installation made C:\VLR\NOWHERE"; exit 1; }
echo "C:\VLR\PLANES is sound, holds the sample record and a backup; C:\VLR\NOWHERE was not made"
