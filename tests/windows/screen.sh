# shellcheck shell=bash disable=SC2154  # $work is the sourcing script's
# The full screen of a Windows program under wine in an 80 x 25 tmux window, for the test scripts
# that source this file: start_screen runs the program, and every step waits for what the screen
# must show, with a deadline, printing the screen when it does not come. The script sets $work (a
# folder of its own) first and calls stop_screen on its way out.
export LC_ALL=C.UTF-8  # the screen's columns counted in characters
export VELAIR_LIST_RATE=0  # listings as fast as they go: the steps wait for their ends
tmux_socket=velair-screen-$$

# start_screen COMMAND [ARGUMENTS]: the command in a new window (the one before ended); its exit
# status goes to $work/status.
start_screen() {
  stop_screen
  rm -f "$work/status"
  tmux -L "$tmux_socket" new-session -d -s screen -x 80 -y 25 \
    "$(printf '%q ' "$@"); echo \"exit status \$?\" > $(printf '%q' "$work/status"); sleep 600"
}
stop_screen() { tmux -L "$tmux_socket" kill-server 2>/dev/null; }
screen() { tmux -L "$tmux_socket" capture-pane -p -t screen; }
keys() { tmux -L "$tmux_socket" send-keys -t screen "$@"; }
fail() {
  echo "FAIL: $*; the screen:"
  screen
  exit 1
}
# text_at ROW COLUMN LENGTH: what the screen shows there (the column counted in characters).
text_at() {
  local line
  line=$(screen | sed -n "$1p")
  printf '%s' "${line:$2-1:$3}"
}
# wait_for ROW COLUMN TEXT [SECONDS]: the text at that place, within 30 seconds (or the time given).
wait_for() {
  local deadline=$((SECONDS + ${4:-30}))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(text_at "$1" "$2" ${#3})" = "$3" ] && return 0
    sleep 0.1
  done
  fail "no \"$3\" at row $1, column $2"
}
# wait_cursor ROW COLUMN: the cursor there, within 30 seconds.
wait_cursor() {
  local deadline=$((SECONDS + 30)) at
  while [ $SECONDS -lt $deadline ]; do
    at=$(tmux -L "$tmux_socket" display -p -t screen '#{cursor_y},#{cursor_x}')
    [ "$at" = "$(($1 - 1)),$(($2 - 1))" ] && return 0
    sleep 0.1
  done
  fail "the cursor is not at row $1, column $2 but at $at (from 0)"
}
# wait_exit: the program ended with exit status 0, within 30 seconds.
wait_exit() {
  local deadline=$((SECONDS + 30))
  while [ ! -s "$work/status" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  [ "$(cat "$work/status" 2>/dev/null)" = "exit status 0" ] ||
    fail "the program did not end with 0: $(cat "$work/status" 2>/dev/null)"
}
# main_menu: the title has given way to the main menu by itself.
main_menu() {
  wait_for 10 13 "██░   ██░ ███████░"
  wait_for 16 29 "6  EXIT TO DOS" 60
}
