#!/usr/bin/env bash
# End to end, on a virtual X display: the installed program with a simulated
# camera. Three photographs are taken with automatic crop, a left quarter turn
# and grey, three thumbnails appear in the strip, and the export button writes
# them as one multi-page PDF into the save folder (checked with pdfinfo and
# pdfimages); the strip is empty afterwards and no preview file is left.
# Screenshots and the first page as PNG go to the output folder.
#   e2e_photos.sh <program> <with-simulated-camera.sh> <output-dir>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
e2e_setup "$@"

cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
. "$E2E_COMMON"
start_with_camera "$out/program.log" "$work/camera"

wait_log "display the image" 0
choose 790 153 Home Down          # colour: 灰度
choose 790 273 End                # crop: 自动裁切
choose 790 333 Home Down          # rotation: 左旋90度
choose 790 213 Home Down Down     # file mode: pdf
xdotool mousemove 833 191 click 1 # multi-page
sleep 0.5
shot 1-choices

mark=$(lines)
for n in 1 2 3; do
  xdotool mousemove 736 498 click 1
  wait_log "SaveVideoData" "$mark"
  mark=$(lines)
  sleep 0.5
done
shot 2-three-photographs
ls -A "$HOME" >"$out/home-after-photographs.txt"

mark=$(lines)
xdotool mousemove 748 637 click 1
wait_log "CombineMultiFile" "$mark"
sleep 1
shot 3-exported
ls -A "$HOME" >"$out/home-after-export.txt"
cp "$HOME"/0001.pdf "$out/" || true

# One file per photograph, two photographs each time: jpg, bmp, then pdf.
for mode in "Home" "Home Down" "Home Down Down"; do
  # shellcheck disable=SC2086
  choose 790 213 $mode
  mark=$(lines)
  for n in 1 2; do
    xdotool mousemove 736 498 click 1
    wait_log "SaveVideoData" "$mark"
    mark=$(lines)
    sleep 0.5
  done
  xdotool mousemove 748 637 click 1
  wait_log "ConvertImagetoImage" "$mark"
  sleep 1
done

# An import: right click on empty strip space, "导入", the file typed in.
convert -size 300x200 xc:orange "$work/picture.jpg"
mark=$(lines)
xdotool mousemove 600 600 click 3
sleep 1
xdotool mousemove 630 612 click 1
sleep 1.5
shot 4-import-dialog
xdotool type --delay 20 "$work/picture.jpg"
xdotool key Return
wait_log "import " "$mark"
sleep 1
shot 5-imported
ls -A "$HOME" >"$out/home-after-all.txt"
cp "$HOME"/0002.jpg "$HOME"/0004.bmp "$HOME"/0006.pdf "$out/" || true

# Closed as a user does, the imported picture still in the strip: the
# question is answered with 关闭并删除照片; the program must end with status 0.
close_deleting_photographs "$launcher_pid"
SESSION

on_display bash "$work/session.sh"

echo "--- the save folder after the photographs"
cat "$out/home-after-photographs.txt"
for n in 0001 0002 0003; do
  grep -qxF ".zideraverudo-preview-$n.jpg" "$out/home-after-photographs.txt"
done
grep -q "SaveVideoData 0" "$out/program.log"

# Three thumbnails: the strip (below the preview) is no longer one flat colour.
for shot in 2-three-photographs 3-exported; do
  sd=$(convert "$out/$shot.png" -crop 330x120+4+520 +repage -colorspace Gray -format "%[fx:standard_deviation]" info:)
  echo "$shot: strip deviation $sd"
  echo "$sd" >"$out/$shot.strip-deviation"
done
awk -v sd="$(cat "$out/2-three-photographs.strip-deviation")" 'BEGIN { exit !(sd > 0.05) }'
awk -v sd="$(cat "$out/3-exported.strip-deviation")" 'BEGIN { exit !(sd < 0.01) }'

echo "--- the save folder after the export"
cat "$out/home-after-export.txt"
grep -qxF "0001.pdf" "$out/home-after-export.txt"
if grep -q "zideraverudo-preview" "$out/home-after-export.txt"; then
  echo "preview files left after the export" >&2
  exit 1
fi
pdfinfo "$out/0001.pdf" | tee "$out/pdfinfo.txt"
grep -Eq "^Pages: +3$" "$out/pdfinfo.txt"
pdfimages -list "$out/0001.pdf" | tee "$out/pdfimages.txt"
# One grey picture per page, turned a quarter: wider than high.
# (columns: page num type width height color ...)
test "$(awk 'NR > 2 && $6 == "gray" && $4 > $5 {n++} END {print n + 0}' "$out/pdfimages.txt")" = 3
pdftoppm -r 30 -png -f 1 -l 1 "$out/0001.pdf" "$out/page"

echo "--- the save folder at the end"
cat "$out/home-after-all.txt"
for f in 0002.jpg 0003.jpg 0004.bmp 0005.bmp 0006.pdf 0007.pdf; do
  grep -qxF "$f" "$out/home-after-all.txt"
done
file "$out/0002.jpg" | grep -q "JPEG image data"
file "$out/0004.bmp" | grep -q "PC bitmap"
pdfinfo "$out/0006.pdf" | grep -Eq "^Pages: +1$"
# The imported picture is the only photograph left, as 0001 (the strip was
# emptied by each export of all photographs).
test "$(grep -c "zideraverudo-preview" "$out/home-after-all.txt")" = 1
grep -qxF ".zideraverudo-preview-0001.jpg" "$out/home-after-all.txt"
echo "end-to-end photographs passed; screenshots in $out"
