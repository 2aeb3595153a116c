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
  wait_log "load camera lib\|RegCallBackCameraChange" 0 || true
  E2E_SHOT_DELAY=1 shot main-window
  close_program $pid
' || status=$?

cat "$out/program.log"
[ "$status" -eq 0 ]
grep -q "no camera attached" "$out/program.log"
# The window covers most of the screen with more than one colour.
read -r w h sd < <(convert "$out/main-window.png" -trim -format "%w %h %[fx:standard_deviation]\n" info:)
echo "screenshot content ${w}x${h}, deviation $sd"
[ "$w" -ge 800 ] && [ "$h" -ge 600 ]
awk -v sd="$sd" 'BEGIN { exit !(sd > 0.01) }'
