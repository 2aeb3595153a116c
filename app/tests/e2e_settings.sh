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
. "$E2E_COMMON"
start_with_camera "$out/program.log" "$work/camera"

# The settings button: bottom right of the window, which sits at the screen's
# top left (no window manager).
open_dialog() {
  xdotool mousemove 848 637 click 1
  wait_window '^设置$'
  dx=$X; dy=$Y
  [ "$WIDTH" = 692 ] && [ "$HEIGHT" = 448 ] || { echo "dialog is ${WIDTH}x$HEIGHT" >&2; return 1; }
}
# Points inside the dialog, from its top left corner.
click_at() { xdotool mousemove $((dx + $1)) $((dy + $2)) click 1; sleep 0.4; }
tab_preferences() { click_at 42 26; }
tab_files() { click_at 112 26; }
quality_box() { click_at 202 133; }
chooser_button() { click_at 637 91; }
ok_button() { click_at 618 423; }

# The photograph button: top of the lower button box. Waits for the
# photograph's file $1 and notes the JPG quality its tables tell in $2.
photograph() {
  xdotool mousemove 736 498 click 1
  # The quantisation tables lead the file, so a readable head tells it.
  q=none
  wait_until 30 jpeg_quality "$1" || true
  echo "$q" >"$out/$2"
  echo "$1: JPG quality $q"
}

wait_log "display the image" 0
photograph "$HOME/.zideraverudo-preview-0001.jpg" quality-before

# First opening: the about tab, then the two others.
open_dialog
shot 1-about
tab_preferences
shot 2-preferences
tab_files
shot 3-files

# A save folder from the chooser: its name box takes a whole path.
chooser_button
wait_window '^选择保存路径$'
shot 4-chooser
xdotool type --delay 20 "$HOME/scans"
xdotool key Return
window_gone '^选择保存路径$'
# The quality: 平衡选择(50%), the third item.
quality_box
xdotool key Escape
sleep 0.3
xdotool key Home Down Down
shot 5-changed
mark=$(lines)
ok_button
wait_log "user clicked ok button" "$mark"
window_gone '^设置$'

# Second opening shows what was taken; Escape leaves it.
open_dialog
tab_files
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
