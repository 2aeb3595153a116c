#!/usr/bin/env bash
# End to end, on a virtual X display: the installed program with a simulated
# camera. The camera is plugged in (a live picture appears), the resolution and
# the rotation are changed in the window, the camera is pulled out (its
# settings are written) and plugged back (they come back), and the program is
# started again (they come back once more). Screenshots go to the output folder.
#   e2e_simcam.sh <program> <with-simulated-camera.sh> <output-dir>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
e2e_setup "$@"

cat >"$work/session.sh" <<'SESSION'
phase=$1
# shellcheck source=e2e_common.sh
. "$E2E_COMMON"
start_with_camera "$out/$phase.log" "$work/camera-$phase"

mark=0
wait_log "display the image" "$mark"
shot "$phase-1-live"
has_picture "$phase-1-live"

if [ "$phase" = first ]; then
  mark=$(lines)
  choose dpilistcomb Home # resolution: the widest, 2592*1944
  wait_log "SetCameraResolution-0" "$mark"
  wait_log "w:2592 h:1944" "$mark"
  mark=$(lines)
  choose rotatestylecomb End # rotation: 旋转180度
  wait_log "display the image" "$mark"
  shot "$phase-2-resolution-and-rotation"
  has_picture "$phase-2-resolution-and-rotation"

  mark=$(lines)
  camera unplug 0
  wait_log "MorvCamera_Close-" "$mark"
  wait_log "out" "$mark"
  shot "$phase-3-unplugged"
  cp "$HOME/.config/solvane/plimo-base/backup/3a5c*101.ini" "$out/settings-after-unplug.ini"

  mark=$(lines)
  camera plug 0
  wait_log "MorvCamera_SetResolutionNo 0 0" "$mark"
  wait_log "display the image" "$mark"
  shot "$phase-4-replugged"
  has_picture "$phase-4-replugged"
fi

# Closed as a user does: the program must end with status 0.
close_program "$launcher_pid"
SESSION

on_display bash -euo pipefail "$work/session.sh" first
echo "--- settings written when the camera was pulled out"
cat "$out/settings-after-unplug.ini"
grep -qxF 'res=2592*1944' "$out/settings-after-unplug.ini"
# "旋转180度" as Qt's ini format escapes it.
grep -qxF 'rotate=\x65cb\x8f6c\x31\x38\x30\x5ea6' "$out/settings-after-unplug.ini"
# Plugged back: the saved resolution was asked for again.
grep -q "MorvCamera_SetResolutionNo 0 0" "$out/first.log"

# A new start of the program brings the same choices back.
on_display bash -euo pipefail "$work/session.sh" second
grep -q "MorvCamera_SetResolutionNo 0 0" "$out/second.log"
grep -q "w:2592 h:1944" "$out/second.log"
echo "end-to-end run passed; screenshots in $out"
