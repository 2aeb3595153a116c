#!/usr/bin/env bash
# Starts the installed program on a virtual X display, takes a screenshot of
# its window and checks that it shows the main window and its log.
#   smoke_xvfb.sh <program> <output-dir>
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset QT_QPA_PLATFORM
export CLOSE_PROGRAM_SH
CLOSE_PROGRAM_SH=$(cd "$(dirname "$0")" && pwd)/close_program.sh

# The window is closed as a user does; the program must end with status 0.
status=0
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  . "$CLOSE_PROGRAM_SH"
  "$0" >"$1/program.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    grep -q "load camera lib\|RegCallBackCameraChange" "$1/program.log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  import -window root "$1/main-window.png"
  close_program $pid
' "$program" "$out" || status=$?

cat "$out/program.log"
[ "$status" -eq 0 ]
grep -q "no camera attached" "$out/program.log"
# The window covers most of the screen with more than one colour.
read -r w h sd < <(convert "$out/main-window.png" -trim -format "%w %h %[fx:standard_deviation]\n" info:)
echo "screenshot content ${w}x${h}, deviation $sd"
[ "$w" -ge 800 ] && [ "$h" -ge 600 ]
awk -v sd="$sd" 'BEGIN { exit !(sd > 0.01) }'
