#!/usr/bin/env bash
# End to end, on a virtual X display: the installed program with a simulated
# camera. The camera is plugged in (a live picture appears), the resolution and
# the rotation are changed in the window, the camera is pulled out (its
# settings are written) and plugged back (they come back), and the program is
# started again (they come back once more). Screenshots go to the output folder.
#   e2e_simcam.sh <program> <with-simulated-camera.sh> <output-dir>
set -euo pipefail
program=$1
launcher=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
unset QT_QPA_PLATFORM
export CLOSE_PROGRAM_SH
CLOSE_PROGRAM_SH=$(cd "$(dirname "$0")" && pwd)/close_program.sh

run_on_display() {
  # shellcheck disable=SC2016
  xvfb-run -a -s "-screen 0 1280x800x24" bash -euo pipefail -c "$1" _ "$program" "$launcher" "$out" "$work"
}

cat >"$work/session.sh" <<'SESSION'
program=$1; launcher=$2; out=$3; work=$4; phase=$5
log=$out/$phase.log
fifo=$work/camera-$phase
mkfifo "$fifo"
"$launcher" --control "$fifo" --camera "3a5c:0101:Document Camera" -- "$program" >"$log" 2>&1 &
launcher_pid=$!
exec 7<>"$fifo" # keep the control channel open between commands

# Waits until the log has gained a line matching $1 after line $2.
wait_log() {
  for _ in $(seq 1 300); do
    if tail -n +"$(( $2 + 1 ))" "$log" | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
lines() { wc -l <"$log"; }
shot() { sleep 0.5; import -window root "$out/$1.png"; }
# The preview area shows a picture: light page and dark desk, not a flat panel.
has_picture() {
  sd=$(convert "$out/$1.png" -crop 670x495+8+8 +repage -colorspace Gray -format "%[fx:standard_deviation]" info:)
  echo "$1: preview deviation $sd"
  awk -v sd="$sd" 'BEGIN { exit !(sd > 0.12) }'
}
# Chooses an entry of a combo box: click it, close its popup, press a key.
choose() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.5
  xdotool key Escape
  sleep 0.3
  xdotool key "$3"
}

mark=0
wait_log "display the image" $mark
shot "$phase-1-live"
has_picture "$phase-1-live"

if [ "$phase" = first ]; then
  mark=$(lines)
  choose 790 93 Home                     # resolution: the widest, 2592*1944
  wait_log "SetCameraResolution-0" $mark
  wait_log "w:2592 h:1944" $mark
  mark=$(lines)
  choose 790 333 End                     # rotation: 旋转180度
  sleep 1
  wait_log "display the image" $mark
  shot "$phase-2-resolution-and-rotation"
  has_picture "$phase-2-resolution-and-rotation"

  mark=$(lines)
  echo "unplug 0" >&7
  wait_log "MorvCamera_Close-" $mark
  wait_log "out" $mark
  shot "$phase-3-unplugged"
  cp "$HOME/.config/solvane/plimo-base/backup/3a5c*101.ini" "$out/settings-after-unplug.ini"

  mark=$(lines)
  echo "plug 0" >&7
  wait_log "MorvCamera_SetResolutionNo 0 0" $mark
  wait_log "display the image" $mark
  shot "$phase-4-replugged"
  has_picture "$phase-4-replugged"
fi

# Closed as a user does: the program must end with status 0.
. "$CLOSE_PROGRAM_SH"
close_program "$launcher_pid"
SESSION

run_on_display 'bash "$4/session.sh" "$1" "$2" "$3" "$4" first'
echo "--- settings written when the camera was pulled out"
cat "$out/settings-after-unplug.ini"
grep -qxF 'res=2592*1944' "$out/settings-after-unplug.ini"
# "旋转180度" as Qt's ini format escapes it.
grep -qxF 'rotate=\x65cb\x8f6c\x31\x38\x30\x5ea6' "$out/settings-after-unplug.ini"
# Plugged back: the saved resolution was asked for again.
grep -q "MorvCamera_SetResolutionNo 0 0" "$out/first.log"

# A new start of the program brings the same choices back.
run_on_display 'bash "$4/session.sh" "$1" "$2" "$3" "$4" second'
grep -q "MorvCamera_SetResolutionNo 0 0" "$out/second.log"
grep -q "w:2592 h:1944" "$out/second.log"
echo "end-to-end run passed; screenshots in $out"
