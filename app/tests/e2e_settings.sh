#!/usr/bin/env bash
# End to end, on a virtual X display: the settings dialog of the installed
# program with a simulated camera. The dialog is opened from the settings
# button and each tab is photographed; a save folder is chosen in the folder
# chooser and the JPG quality changed; a second opening shows both, Escape
# leaves them; a photograph taken before and one after carry the JPG quality
# and land in the save folder; the camera is pulled out and its settings file
# holds both values.
#   e2e_settings.sh <program> <with-simulated-camera.sh> <output-dir>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
e2e_setup "$@"
mkdir -p "$HOME/scans"

cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
# shellcheck source=e2e_common.sh
. "$E2E_COMMON"
start_with_camera "$out/program.log" "$work/camera"

# The photograph button. Waits until the photograph is saved as the file $1
# and notes the JPG quality its tables tell in $2.
photograph() {
  local mark
  mark=$(lines)
  click photoBtn
  wait_log "] SaveVideoData 0" "$mark"
  q=none
  jpeg_quality "$1" || true
  echo "$q" >"$out/$2"
  echo "$1: JPG quality $q"
}

wait_log "display the image" 0
photograph "$HOME/.zideraverudo-preview-0001.jpg" quality-before

# First opening: the about tab, then the two others.
open_settings
shot 1-about
dialog_tab preferences
shot 2-preferences
dialog_tab files
shot 3-files

# A save folder from the chooser: its name box takes a whole path.
click_dialog openfiledlgbtn
wait_window '^选择保存路径$'
shot 4-chooser
xdotool type --delay 20 "$HOME/scans"
xdotool key Return
window_gone '^选择保存路径$'
# The quality: 平衡选择(50%), the third item.
choose_in_dialog imgPressB Home Down Down
shot 5-changed
mark=$(lines)
click_dialog okBtn
wait_log "user clicked ok button" "$mark"
window_gone '^设置$'

# Second opening shows what was taken; Escape leaves it.
open_settings
dialog_tab files
shot 6-reopened
mark=$(lines)
xdotool key Escape
wait_log "user clicked cancel button" "$mark"
window_gone '^设置$'

photograph "$HOME/scans/.zideraverudo-preview-0002.jpg" quality-after

mark=$(lines)
camera unplug 0
wait_log "MorvCamera_Close-" "$mark"
settings="$HOME/.config/solvane/plimo-base/backup/3a5c*101.ini"
wait_until 10 file_has '^quality=' "$settings" || true
cp "$settings" "$out/settings-after-unplug.ini"

# Closed as a user does, photographs still in the strip: the question is
# answered with 关闭并删除照片; the program must end with status 0.
close_deleting_photographs "$launcher_pid"
SESSION

on_display bash "$work/session.sh"
echo "--- settings written when the camera was pulled out"
cat "$out/settings-after-unplug.ini"
grep -qxF 'quality=50' "$out/settings-after-unplug.ini"
grep -qxF "path=$HOME/scans" "$out/settings-after-unplug.ini"
# Photographs: the default quality before, the chosen one after.
[ "$(cat "$out/quality-before")" = 95 ]
[ "$(cat "$out/quality-after")" = 50 ]
echo "settings run passed; screenshots in $out"
