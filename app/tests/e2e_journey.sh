#!/usr/bin/env bash
# End to end, on a virtual X display: the installed program with the simulated
# camera, used the way a user works, with a screenshot at each step (kept in
# the output folder) and the files checked after each step:
#   no camera -> a camera plugged in -> resolution and rotation -> three
#   photographs (crop, a rotation, black-and-white) -> one opened in the
#   viewer -> exports as JPG, BMP, one multi-page PDF and one multi-page OFD ->
#   grey photographs exported as one PDF each ->
#   an import -> a photograph deleted -> an export into a read-only folder ->
#   the settings dialog's quality -> the camera pulled out and plugged back ->
#   the close question answered by going back -> the camera pulled out and the
#   photographs exported without it -> the program closed (the question
#   answered by deleting) and started again.
# As root, the program runs without the file-permission override capabilities,
# so that a read-only folder is read-only for it too.
# With SOLVANE_UPDATE_SCREENSHOTS=1 the README's screenshots in docs/screenshots
# are replaced by this run's.
#   e2e_journey.sh <program> <with-simulated-camera.sh> <ofdcheck> <output-dir>
set -euo pipefail
ofdcheck=$3
. "$(dirname "$0")/e2e_common.sh"
e2e_setup "$1" "$2" "$4"
export ofdcheck
docs=$(cd "$(dirname "$0")/../.." && pwd)/docs/screenshots

# The viewer the program hands a photograph to: records the address it was
# given and a copy of the file behind it.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'VIEWER'
#!/bin/sh
cp -- "${1#file://}" "$work/opened.jpg"
printf '%s\n' "$1" >"$work/opened.tmp" && mv "$work/opened.tmp" "$work/opened.txt"
VIEWER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

trap 'echo "failed at line $LINENO: $BASH_COMMAND" >&2' ERR

cat >"$work/session.sh" <<'SESSION'
# shellcheck disable=SC2016 # conditions handed to wait_until's eval expand when it runs them
phase=$1
# shellcheck source=e2e_common.sh
. "$E2E_COMMON"
trap 'echo "$phase: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
settings="$HOME/.config/solvane/plimo-base/backup/3a5c*101.ini"
preview() { echo "$HOME/.zideraverudo-preview-$1.jpg"; }
size_of() { identify -format "%wx%h" "$1"; }
fail() { echo "$phase: $*" >&2; exit 1; }
# The strip below the preview: thumbnails, or one flat colour when empty.
# Its icons are 100 pixels with the list's own margins: one per 106 pixels.
strip_deviation() {
  strip_point 4 4
  convert "$out/$1.png" -crop "670x120+$point_x+$point_y" +repage -colorspace Gray \
    -format "%[fx:standard_deviation]" info:
}
shows_empty_strip() { awk -v sd="$(strip_deviation "$1")" 'BEGIN { exit !(sd < 0.01) }'; }
# strip_empty NAME: screenshot NAME shows the strip empty (taken again until
# it does).
strip_empty() { shows_empty_strip "$1" || shot_until "$1" shows_empty_strip; }
shows_thumbnails() {
  local n=0 i sd
  for i in 0 1 2 3 4; do
    strip_point $((8 + 106 * i)) 6
    sd=$(convert "$out/$1.png" -crop "96x96+$point_x+$point_y" +repage -colorspace Gray \
      -format "%[fx:standard_deviation]" info:)
    if awk -v sd="$sd" 'BEGIN { exit !(sd > 0.05) }'; then n=$((n + 1)); fi
  done
  echo "$1: $n thumbnails"
  [ "$n" = "$2" ]
}
# thumbnails NAME N: screenshot NAME shows N thumbnails (taken again until it
# does).
thumbnails() {
  shows_thumbnails "$1" "$2" || shot_until "$1" shows_thumbnails "$2" || fail "$1 does not show $2 thumbnails"
}
# The share of pixels between a quarter and three quarters of white.
middle_greys() {
  convert "$1" -colorspace Gray \( -clone 0 -threshold 25% \) \( -clone 0 -threshold 75% \) -delete 0 \
    -compose difference -composite -format "%[fx:mean]" info:
}
# rmse A B: how far picture A is from picture B (0: the same, 1: opposite).
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\))$/\1/p'; }
same_picture() {
  local d
  d=$(rmse "$1" "$2")
  echo "$(basename "$1") against $(basename "$2"): RMSE $d"
  awk -v d="$d" 'BEGIN { exit !(d != "" && d < 0.05) }'
}
# turned_as PHOTOGRAPH REFERENCE: PHOTOGRAPH shows the page as REFERENCE
# does, and not as REFERENCE turned half round.
turned_as() {
  same_picture "$1" "$2" || fail "$1 is not turned as $2"
  convert "$2" -rotate 180 "$work/half-turned.png"
  ! same_picture "$1" "$work/half-turned.png" || fail "a half turn does not show in $1"
}
# The option boxes, by their names in the form.
colour() { choose colormodecomb "$@"; }
format() { choose filemodecomb "$@"; }
crop() { choose cropstylecomb "$@"; }
rotation() { choose rotatestylecomb "$@"; }
multi_page() { click multPageCB 8; } # its box, left of its text
# photograph NUMBER: the photograph button; waits until the photograph is
# written, as NUMBER's preview file.
photograph() {
  local mark
  mark=$(lines)
  click photoBtn
  wait_log "] SaveVideoData " "$mark"
  log_has "] SaveVideoData 0" "$mark" || fail "photograph $1 was not saved"
  [ -s "$(preview "$1")" ] || fail "no preview file for photograph $1 among: $(folder | tr '\n' ' ')"
}
# export_all: the export button (the caller waits for what it writes).
export_all() { click saveBtn; }
conversions_done() { [ "$(converted "$1" | wc -l)" -ge "$2" ]; }
# converted MARK: the results of the conversions after log line MARK, one a
# file (or one for a multi-page document).
converted() {
  tail -n +"$(($1 + 1))" "$log" | sed -n 's/^.*->\(ConvertImagetoImage\|CombineMultiFile\) \(-\?[0-9]*\)$/\2/p'
}
# export_files N: the export button; waits until N conversions are done and
# fails unless each succeeded.
export_files() {
  local mark
  mark=$(lines)
  export_all
  wait_until 30 conversions_done "$mark" "$1" || fail "not $1 conversions after the export"
  [ "$(converted "$mark" | grep -vcx 0)" = 0 ] || fail "a conversion failed: $(converted "$mark" | tr '\n' ' ')"
}
# Files in the save folder (HOME), hidden ones included, without the settings.
folder() { find "$HOME" -mindepth 1 -maxdepth 1 ! -name .config -printf '%f\n' | sort; }
wait_file() {
  wait_until 30 test -s "$1" && return 0
  fail "no file $1"
}
# The files an export after log line $1 wrote, in the strip's order.
exported() { tail -n +"$(($1 + 1))" "$log" | sed -n 's/^\[FilePerPhotograph\]\[[0-9]*\] file://p'; }
# export_files_at N QUALITY: exports all as JPG files; N files are written,
# each at JPG QUALITY, their names in $files (the strip's order).
export_files_at() {
  local mark f count=$1
  mark=$(lines)
  export_all
  wait_until 30 eval '[ "$(exported "$mark" | wc -l)" = "$count" ]' || fail "not $count files exported"
  mapfile -t files < <(exported "$mark")
  for f in "${files[@]}"; do
    wait_file "$f"
    jpeg_quality "$f"
    [ "$q" = "$2" ] || fail "$f: JPG quality $q"
  done
}
main_windows() { xdotool search --onlyvisible --class '^solvane-plimo-base$' 2>/dev/null | wc -l; }
second_window() { [ "$(main_windows)" -ge 2 ]; }

if [ "$phase" = first ]; then
  start_with_camera "$out/first.log" "$work/camera-first" --unplugged

  # 1. No camera: the preview says so, no settings or photographs yet.
  wait_log "no camera attached" 0
  shot 01-no-camera
  has_text_only 01-no-camera
  [ -z "$(folder)" ] || fail "the save folder is not empty: $(folder)"

  # 2. A camera is plugged in: a live picture at its first MJPG size.
  mark=$(lines)
  camera plug 0
  wait_log "display the image" "$mark"
  shot 02-live
  has_picture 02-live

  # 3. Resolution 1280*720 (third of the widest-first list), rotation 旋转180度.
  mark=$(lines)
  choose dpilistcomb Home Down Down
  wait_log "w:1280 h:720" "$mark"
  mark=$(lines)
  rotation End
  wait_log "display the image" "$mark"
  shot 03-resolution-rotation
  has_picture 03-resolution-rotation

  # 4. Three photographs: automatic crop; a left quarter turn; black-and-white.
  crop End
  photograph 0001
  crop Home
  rotation Home Down
  photograph 0002
  rotation Home
  colour End
  photograph 0003
  rotation End
  shot 04-three-photographs
  thumbnails 04-three-photographs 3
  read -r w h < <(identify -format "%w %h\n" "$(preview 0001)")
  echo "cropped: ${w}x$h"
  { [ "$w" -lt 1280 ] && [ "$h" -lt 720 ]; } || fail "photograph 0001 is not cropped: ${w}x$h"
  [ "$(size_of "$(preview 0002)")" = 720x1280 ] || fail "photograph 0002 is not turned"
  [ "$(size_of "$(preview 0003)")" = 1280x720 ] || fail "photograph 0003 changed its size"
  # Black-and-white: one channel, and almost no pixel between black and white.
  identify -format "%[channels]\n" "$(preview 0003)" | grep -qx gray || fail "photograph 0003 is not grey"
  mid=$(middle_greys "$(preview 0003)")
  echo "black-and-white: share of middle greys $mid"
  awk -v m="$mid" 'BEGIN { exit !(m < 0.02) }' || fail "photograph 0003 is not black-and-white"
  mkdir -p "$work/taken"
  cp "$(preview 0001)" "$(preview 0002)" "$(preview 0003)" "$work/taken/"
  cp "$(preview 0001)" "$work/page.jpg" # the cut-out page, imported later

  # 5. A double click on the first thumbnail opens its file in the viewer.
  strip_point 55 52
  xdotool mousemove "$point_x" "$point_y" click --repeat 2 --delay 80 1
  wait_file "$work/opened.txt"
  [ "$(cat "$work/opened.txt")" = "file://$(preview 0001)" ] || fail "the viewer was given $(cat "$work/opened.txt")"
  cmp "$work/opened.jpg" "$(preview 0001)"
  shot 05-opened

  # 6. Export as JPG, one file a photograph at the JPG quality (95 by default).
  colour Home
  format Home
  export_files 3
  shot 06-exported-jpg
  strip_empty 06-exported-jpg || fail "the strip is not empty after the export"
  for n in 1 2 3; do
    f=$HOME/000$n.jpg
    [ "$(size_of "$f")" = "$(size_of "$work/taken/.zideraverudo-preview-000$n.jpg")" ] || fail "$f: size"
    jpeg_quality "$f"
    [ "$q" = 95 ] || fail "$f: JPG quality $q"
  done
  identify -format "%[channels]\n" "$HOME/0003.jpg" | grep -qx gray || fail "0003.jpg is not grey"
  if folder | grep -q zideraverudo-preview; then fail "preview files left after the export"; fi

  # 7. Export as BMP: the photograph's picture, uncompressed.
  photograph 0001
  cp "$(preview 0001)" "$work/taken/bmp.jpg"
  format Home Down
  export_files 1
  file "$HOME/0004.bmp" | grep -q "PC bitmap" || fail "0004.bmp is no BMP"
  [ "$(size_of "$HOME/0004.bmp")" = 1280x720 ] || fail "0004.bmp: size"
  same_picture "$HOME/0004.bmp" "$work/taken/bmp.jpg" || fail "0004.bmp is not the photograph"
  shot 07-exported-bmp

  # 8. One multi-page PDF of two photographs: their JPEG data unchanged.
  photograph 0001
  photograph 0002
  cp "$(preview 0001)" "$(preview 0002)" "$work/taken/"
  format Home Down Down
  multi_page
  export_files 1
  [ ! -e "$HOME/0006.pdf" ] || fail "one document a photograph, not one multi-page document"
  shot 08-exported-pdf
  cp "$HOME/0005.pdf" "$out/"

  # 8a. Two grey photographs (灰度), one PDF document each (多页 off): a
  # one-page document a photograph, its grey JPEG data unchanged.
  colour Home Down
  photograph 0001
  photograph 0002
  mkdir -p "$work/grey-taken"
  cp "$(preview 0001)" "$(preview 0002)" "$work/grey-taken/"
  format Home Down Down # by way of JPG, which clears 多页
  export_files 2
  colour Home
  shot 08-exported-grey-pdfs
  for n in 6 7; do
    pdf=$HOME/000$n.pdf
    pdfinfo "$pdf" | grep -Eq "^Pages: +1$" || fail "$pdf is not one page"
    [ "$(pdfimages -list "$pdf" | awk 'NR > 2 { print $6, $9 }')" = "gray jpeg" ] || fail "$pdf: not one grey JPEG"
    pdfimages -j "$pdf" "$work/grey-$n"
    cmp "$work/grey-$n-000.jpg" "$work/grey-taken/.zideraverudo-preview-000$((n - 5)).jpg" ||
      fail "$pdf does not hold its photograph's JPEG data"
  done
  strip_empty 08-exported-grey-pdfs || fail "the strip is not empty after the export"

  # 9. One multi-page OFD of two photographs.
  photograph 0001
  photograph 0002
  mkdir -p "$work/ofd-taken"
  cp "$(preview 0001)" "$(preview 0002)" "$work/ofd-taken/"
  format End
  multi_page # off since 8a
  export_files 1
  shot 09-exported-ofd
  cp "$HOME/0008.ofd" "$out/"

  # 10. An import through the strip's menu (导入, on empty strip space): a
  # document page, the cut-out page of the first photograph.
  cp "$work/page.jpg" "$work/picture.jpg"
  mark=$(lines)
  strip_menu 600 92 1
  wait_window '导入一个jpg格式图像'
  shot 10-import-dialog
  import_picture() {
    xdotool key ctrl+a
    xdotool type --delay 20 "$work/picture.jpg"
    xdotool key Return
    wait_until 15 log_has "import " "$mark"
  }
  # A slow dialog (a sanitized build) may lose the first keys: then once more.
  import_picture || { window_shown '导入一个jpg格式图像' && import_picture; } || fail "no import"
  cmp "$work/picture.jpg" "$(preview 0001)" || fail "the import is not the picture"
  shot 10-imported
  thumbnails 10-imported 1

  # 11. Two more photographs; the middle one (0002) deleted (选择删除). The
  # next photograph takes the number after the strip's last.
  photograph 0002
  photograph 0003
  strip_menu 160 52 2
  wait_until 10 test ! -e "$(preview 0002)" || fail "the deleted photograph's file stays"
  { [ -s "$(preview 0001)" ] && [ -s "$(preview 0003)" ]; } || fail "a photograph not deleted is gone"
  shot 11-deleted
  thumbnails 11-deleted 2

  # 12. Export as JPG into a read-only save folder: nothing is lost, and a
  # notice says so.
  format Home
  folder >"$out/folder-before-read-only-export.txt"
  chmod a-w "$HOME"
  export_all
  wait_until 30 second_window || fail "no notice after the failed export"
  shot 12-read-only-export
  # Its OK button, at its bottom right.
  for w in $(xdotool search --onlyvisible --class '^solvane-plimo-base$'); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -lt 600 ]; then xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 24)) click 1; fi
  done
  wait_until 10 eval '[ "$(main_windows)" = 1 ]' || fail "the notice stays open"
  chmod u+w "$HOME"
  folder >"$out/folder-after-read-only-export.txt"
  diff "$out/folder-before-read-only-export.txt" "$out/folder-after-read-only-export.txt" ||
    fail "the read-only folder changed"
  thumbnails 12-read-only-export 2

  # 13. The settings dialog, its file tab: JPG quality 平衡选择(50%).
  open_settings || fail "no settings dialog"
  shot 13-settings-opened
  dialog_tab files
  choose_in_dialog imgPressB Home Down Down
  shot 13-settings
  mark=$(lines)
  click_dialog okBtn
  wait_log "user clicked ok button" "$mark"
  window_gone '^设置$'
  # The next photograph and the export carry it in their quantisation tables.
  photograph 0004
  jpeg_quality "$(preview 0004)"
  [ "$q" = 50 ] || fail "photograph after the settings: JPG quality $q"
  export_files_at 3 50
  [ "$(size_of "${files[0]}")" = "$(size_of "$work/picture.jpg")" ] || fail "${files[0]} is not the import"
  [ "$(size_of "${files[2]}")" = 1280x720 ] || fail "${files[2]} is not the photograph"
  shot 14-exported-at-50

  # 14. The camera pulled out (its settings written) and plugged back.
  mark=$(lines)
  camera unplug 0
  wait_log "MorvCamera_Close-" "$mark"
  wait_until 10 file_has '^quality=50' "$settings" || fail "quality not written at the settings' OK"
  # The rest of the choices are written at the unplug.
  wait_until 10 file_has '^res=' "$settings" || fail "choices not written at the unplug"
  cp "$settings" "$out/settings-after-unplug.ini"
  shot 15-unplugged
  has_text_only 15-unplugged
  mark=$(lines)
  camera plug 0
  wait_log "w:1280 h:720" "$mark"
  wait_log "display the image" "$mark"
  shot 16-replugged
  has_picture 16-replugged
  photograph 0001
  jpeg_quality "$(preview 0001)"
  [ "$q" = 50 ] || fail "photograph after the replug: JPG quality $q"
  turned_as "$(preview 0001)" "$work/taken/bmp.jpg"

  # 14a. The window closed with two photographs not exported: it asks first,
  # and the default answer (Return) goes back to the window, files kept.
  photograph 0002
  "$SOLVANE_XCLOSE" "$(xdotool search --onlyvisible --class '^solvane-plimo-base$' | head -n 1)"
  wait_until 30 close_question_shown || fail "no question when closing with photographs"
  shot 18-close-question
  xdotool mousemove $((X + 60)) $((Y + 30)) key Return
  wait_until 10 eval '[ "$(main_windows)" = 1 ]' || fail "the question stays open"
  kill -0 "$launcher_pid" || fail "the program ended although the user went back"
  { [ -s "$(preview 0001)" ] && [ -s "$(preview 0002)" ]; } || fail "going back lost a photograph"
  thumbnails 18-close-question 2

  # 14b. The camera pulled out, then the two photographs exported: written at
  # the quality the library last had (50), the strip emptied.
  mark=$(lines)
  camera unplug 0
  wait_log "MorvCamera_Close-" "$mark"
  shot 19-unplugged-with-photographs
  thumbnails 19-unplugged-with-photographs 2
  export_files_at 2 50
  wait_until 10 test ! -e "$(preview 0001)" || fail "an exported photograph's preview file stays"
  shot 20-exported-unplugged
  strip_empty 20-exported-unplugged || fail "the strip is not empty after the export without a camera"
  mark=$(lines)
  camera plug 0
  wait_log "display the image" "$mark"
  photograph 0001
else
  # 15. Started again: the camera's choices come back.
  start_with_camera "$out/second.log" "$work/camera-second"
  wait_log "w:1280 h:720" 0
  wait_log "display the image" 0
  shot 17-restarted
  has_picture 17-restarted
  photograph 0001
  jpeg_quality "$(preview 0001)"
  [ "$q" = 50 ] || fail "photograph after the restart: JPG quality $q"
  turned_as "$(preview 0001)" "$work/taken/bmp.jpg"
fi

# Closed as a user does, a photograph still in the strip: the question is
# answered with 关闭并删除照片; the program must end with status 0, its
# preview files gone.
close_deleting_photographs "$launcher_pid"
folder >"$out/folder-after-$phase.txt"
if grep -q zideraverudo-preview "$out/folder-after-$phase.txt"; then fail "preview files left at the close"; fi
SESSION

# As root the session runs without the capabilities that write past file
# permissions.
session() {
  local run=(bash -euo pipefail "$work/session.sh" "$1")
  if [ "$(id -u)" = 0 ]; then
    local caps=-dac_override,-dac_read_search,-fowner
    run=(setpriv --inh-caps="$caps" --bounding-set="$caps" "${run[@]}")
  fi
  if [ -n "$screenshot_home" ]; then
    # The README's screenshots show an ordinary home folder as the save
    # folder, not this run's scratch folder: in a mount namespace of its own,
    # the scratch HOME is seen as $screenshot_home.
    # shellcheck disable=SC2016 # the script expands in the new namespace
    unshare --mount --propagation private bash -euc '
      mount -t tmpfs tmpfs /home
      mkdir -p "$1"
      mount --bind "$HOME" "$1"
      export HOME=$1
      shift
      exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"' namespace "$screenshot_home" "${run[@]}"
  else
    on_display "${run[@]}"
  fi
}
screenshot_home=
if [ "${SOLVANE_UPDATE_SCREENSHOTS:-}" = 1 ] && [ "$(id -u)" = 0 ] &&
  unshare --mount --propagation private true 2>/dev/null; then
  screenshot_home=/home/lihua
fi

start=$SECONDS
session first
echo "--- the save folder after the first run"
cat "$out/folder-after-first.txt"

# The PDF: two pages of the photographs' size, their JPEG data byte for byte.
pdfinfo "$out/0005.pdf" | tee "$out/pdfinfo.txt"
grep -Eq "^Pages: +2$" "$out/pdfinfo.txt"
pdfimages -list "$out/0005.pdf" | tee "$out/pdfimages.txt"
test "$(awk 'NR > 2 && $3 == "image" && $4 == 1280 && $5 == 720 && $9 == "jpeg"' "$out/pdfimages.txt" | wc -l)" = 2
mkdir -p "$out/pdf-images"
pdfimages -j "$out/0005.pdf" "$out/pdf-images/page"
cmp "$out/pdf-images/page-000.jpg" "$work/taken/.zideraverudo-preview-0001.jpg"
cmp "$out/pdf-images/page-001.jpg" "$work/taken/.zideraverudo-preview-0002.jpg"
# The page is the picture at its resolution (1280x720 at 200 dpi: 460.8 x
# 259.2 points), within the page sizes' rounding.
identify -format "%x %y %U\n" "$out/pdf-images/page-000.jpg" | grep -qx "200 200 PixelsPerInch"
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b * 0.98 && a < b * 1.02) }'; }
read -r pw ph < <(pdfinfo "$out/0005.pdf" | awk '/^Page size:/ { print $3, $5 }')
near "$pw" 460.8
near "$ph" 259.2

# The OFD: sound for our reader, two pages, the photographs' JPEG data.
mkdir -p "$out/ofd-images"
"$ofdcheck" "$out/0008.ofd" "$out/ofd-images" | tee "$out/ofdcheck.txt"
grep -qx "Pages: 2" "$out/ofdcheck.txt"
cmp "$out/ofd-images/page-1.jpg" "$work/ofd-taken/.zideraverudo-preview-0001.jpg"
cmp "$out/ofd-images/page-2.jpg" "$work/ofd-taken/.zideraverudo-preview-0002.jpg"
# Its pages as large as the PDF's (points to millimetres).
awk -v w="$pw" -v h="$ph" '/^page/ { if ((w * 25.4 / 72 - $3) ^ 2 + (h * 25.4 / 72 - $5) ^ 2 > 0.001) bad++ }
  END { exit bad }' "$out/ofdcheck.txt"

echo "--- settings written when the camera was pulled out"
cat "$out/settings-after-unplug.ini"
grep -qxF 'quality=50' "$out/settings-after-unplug.ini"
grep -qxF 'res=1280*720' "$out/settings-after-unplug.ini"
# "旋转180度" as Qt's ini format escapes it.
grep -qxF 'rotate=\x65cb\x8f6c\x31\x38\x30\x5ea6' "$out/settings-after-unplug.ini"

session second
# The saved resolution (the third) is asked for at the replug and the new start.
grep -q "MorvCamera_SetResolutionNo 2 0" "$out/first.log"
grep -q "MorvCamera_SetResolutionNo 2 0" "$out/second.log"
echo "journey passed in $((SECONDS - start)) s; screenshots in $out"

if [ "${SOLVANE_UPDATE_SCREENSHOTS:-}" = 1 ]; then
  # The window only (it sits at the screen's top left).
  mkdir -p "$docs"
  for pair in 02-live:live 04-three-photographs:photographs 13-settings:settings 12-read-only-export:notice; do
    convert "$out/${pair%%:*}.png" -crop 897x658+0+0 +repage "$docs/${pair#*:}.png"
  done
  echo "screenshots copied to $docs"
fi
