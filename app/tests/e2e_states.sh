#!/usr/bin/env bash
# End to end, on a virtual X display: what the preview says when a camera
# cannot be shown. The installed program with the simulated camera: a camera
# with no MJPG size, a busy camera (retried from the device box once free), a
# camera that starts in a size with no MJPG equivalent, a stalled stream,
# an unplug, and a HOME where no settings folder can be made. Screenshots go to the
# output folder.
#   e2e_states.sh <program> <with-simulated-camera.sh> <output-dir>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
e2e_setup "$@"

cat >"$work/session.sh" <<'SESSION'
phase=$1
shift
# shellcheck source=e2e_common.sh
. "$E2E_COMMON"
start_with_camera "$out/$phase.log" "$work/camera-$phase" "$@"
# A dark band across the middle of the picture.
is_marked() {
  band=$(convert "$out/$1.png" -crop 30x10+12+250 +repage -colorspace Gray -format "%[fx:mean]" info:)
  echo "$1: band mean $band"
  awk -v b="$band" 'BEGIN { exit !(b < 0.45) }'
}

mark=0
case $phase in
nomjpg)
  wait_log "MorvCamera_GetResolutionList" "$mark"
  shot nomjpg
  has_text_only nomjpg
  ;;
busy)
  wait_log "MorvCamera_StartCapture" "$mark"
  shot busy
  has_text_only busy
  # Freed by the other program: choosing the camera again opens it.
  camera fail S_FMT 0
  camera fail REQBUFS 0
  mark=$(lines)
  windows=$(program_windows)
  click devlistcomb
  popup_then Return
  wait_log "display the image" "$mark"
  shot busy-retried
  has_picture busy-retried
  ;;
startsize)
  wait_log "current size is no MJPG size, opening at 1920\*1080" "$mark"
  wait_log "w:1920 h:1080" "$mark"
  wait_log "display the image" "$mark"
  shot startsize
  has_picture startsize
  ;;
stall)
  wait_log "display the image" "$mark"
  camera stall
  shot_until stalled is_marked
  mark=$(lines)
  camera resume
  wait_log "display the image" "$mark"
  shot resumed
  has_picture resumed
  mark=$(lines)
  camera unplug 0
  wait_log "MorvCamera_Close-" "$mark"
  wait_log "out" "$mark"
  shot unplugged
  has_text_only unplugged
  ;;
nohome)
  wait_log "display the image" "$mark"
  shot nohome
  has_picture nohome
  ;;
esac

# Closed as a user does: the program must end with status 0.
close_program "$launcher_pid"
SESSION

run() {
  on_display bash -euo pipefail "$work/session.sh" "$@"
}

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
