#!/usr/bin/env bash
# End to end, on a virtual X display: what the preview says when a camera
# cannot be shown. The installed program with the simulated camera: a camera
# with no MJPG size, a busy camera (retried from the device box once free), a
# camera that starts in a size with no MJPG equivalent, a stalled stream,
# an unplug, and a HOME where no settings folder can be made. Screenshots go to the
# output folder.
#   e2e_states.sh <program> <with-simulated-camera.sh> <output-dir>
set -euo pipefail
program=$1
launcher=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
unset QT_QPA_PLATFORM
export CLOSE_PROGRAM_SH
CLOSE_PROGRAM_SH=$(cd "$(dirname "$0")" && pwd)/close_program.sh

cat >"$work/session.sh" <<'SESSION'
program=$1; launcher=$2; out=$3; work=$4; phase=$5; shift 5
log=$out/$phase.log
fifo=$work/camera-$phase
mkfifo "$fifo"
"$launcher" --control "$fifo" --camera "3a5c:0101:Document Camera" "$@" -- "$program" >"$log" 2>&1 &
launcher_pid=$!
exec 7<>"$fifo"

wait_log() {
  for _ in $(seq 1 300); do
    if tail -n +"$(( $2 + 1 ))" "$log" | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "$phase: timed out waiting for: $1" >&2
  return 1
}
lines() { wc -l <"$log"; }
shot() { sleep 0.7; import -window root "$out/$1.png"; }
preview() { convert "$out/$1.png" -crop 670x495+8+8 +repage -colorspace Gray -format "%[fx:$2]" info:; }
# A live picture: light page and dark desk.
has_picture() {
  sd=$(preview "$1" standard_deviation)
  echo "$1: preview deviation $sd"
  awk -v sd="$sd" 'BEGIN { exit !(sd > 0.12) }'
}
# A line of text on the plain panel: a few dark pixels, no picture.
has_text_only() {
  sd=$(preview "$1" standard_deviation); lo=$(preview "$1" minima)
  echo "$1: preview deviation $sd, darkest $lo"
  awk -v sd="$sd" -v lo="$lo" 'BEGIN { exit !(sd < 0.12 && lo < 0.4) }'
}
# A dark band across the middle of the picture.
is_marked() {
  band=$(convert "$out/$1.png" -crop 30x10+12+250 +repage -colorspace Gray -format "%[fx:mean]" info:)
  echo "$1: band mean $band"
  awk -v b="$band" 'BEGIN { exit !(b < 0.45) }'
}

mark=0
case $phase in
nomjpg)
  wait_log "MorvCamera_GetResolutionList" $mark
  shot nomjpg
  has_text_only nomjpg
  ;;
busy)
  wait_log "MorvCamera_StartCapture" $mark
  shot busy
  has_text_only busy
  # Freed by the other program: choosing the camera again opens it.
  echo "fail S_FMT 0" >&7
  echo "fail REQBUFS 0" >&7
  mark=$(lines)
  xdotool mousemove 790 33 click 1
  sleep 0.7
  xdotool key Return
  wait_log "display the image" $mark
  shot busy-retried
  has_picture busy-retried
  ;;
startsize)
  wait_log "current size is no MJPG size, opening at 1920\*1080" $mark
  wait_log "w:1920 h:1080" $mark
  wait_log "display the image" $mark
  shot startsize
  has_picture startsize
  ;;
stall)
  wait_log "display the image" $mark
  echo "stall" >&7
  sleep 2.5
  shot stalled
  is_marked stalled
  mark=$(lines)
  echo "resume" >&7
  wait_log "display the image" $mark
  shot resumed
  has_picture resumed
  mark=$(lines)
  echo "unplug 0" >&7
  wait_log "MorvCamera_Close-" $mark
  wait_log "out" $mark
  shot unplugged
  has_text_only unplugged
  ;;
nohome)
  wait_log "display the image" $mark
  shot nohome
  has_picture nohome
  ;;
esac

# Closed as a user does: the program must end with status 0.
. "$CLOSE_PROGRAM_SH"
close_program "$launcher_pid"
SESSION

run() {
  xvfb-run -a -s "-screen 0 1280x800x24" bash -euo pipefail "$work/session.sh" "$program" "$launcher" "$out" \
    "$work" "$@"
}

export HOME=$work/home
run nomjpg --formats "YUYV:640x480,1280x720"
run busy --commands "fail S_FMT EBUSY;fail REQBUFS EBUSY"
run startsize --formats "YUYV:640x480;MJPG:1280x720,1920x1080"
run stall
# HOME unusable: a file, where no folder can be made (as for a read-only HOME,
# also for root). Unset, the program would take the shared passwd home.
touch "$work/not-a-folder"
HOME=$work/not-a-folder run nohome
grep -Eq "fail (mkdir )?GetTempPath" "$out/nohome.log"
echo "states run passed; screenshots in $out"
