#!/usr/bin/env bash
# Starts the installed program on a virtual X display, takes a screenshot of
# its window and checks that it shows the main window and its log.
#   smoke_xvfb.sh <program> <output-dir>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
e2e_setup "$@"

# The window is closed as a user does; the program must end with status 0.
status=0
# shellcheck disable=SC2016 # the script expands on the display, not here
on_display bash -c '
  set -u
  . "$E2E_COMMON"
  log=$out/program.log
  "$program" >"$log" 2>&1 &
  pid=$!
  wait_log "no camera attached" 0
  wait_until 30 main_window
  shot_until main-window window_drawn || echo "the window was not drawn" >&2
  close_program $pid
' || status=$?

cat "$out/program.log"
[ "$status" -eq 0 ]
grep -q "no camera attached" "$out/program.log"
window_drawn main-window
