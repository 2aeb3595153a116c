# shellcheck shell=bash
# Sourced by the end-to-end tests, outside and inside the virtual display:
# the scratch folders, the display, the program with a simulated camera and
# its control channel, bounded waits on the log and on windows, screenshots,
# the widgets found from the program's forms, and closing the window as a
# user does. Nothing waits a fixed time: each step waits for what it makes.
# SOLVANE_XCLOSE is the path of xclose (set by ctest).

E2E_COMMON=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_common.sh
export E2E_COMMON
# The program's forms (app/*.ui), where the widgets' places are read from.
E2E_FORMS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# --- outside the display

# e2e_setup PROGRAM [LAUNCHER] OUT: the installed program ($program), the
# simulated camera's launcher ($launcher), a fresh output folder ($out), a
# scratch folder ($work, removed on exit) and a HOME of its own in it; all
# exported for the session run on the display.
e2e_setup() {
  program=$1
  launcher=
  if [ $# -eq 3 ]; then launcher=$2; fi
  out=${!#}
  export program launcher out work
  rm -rf "$out"
  mkdir -p "$out"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home
  mkdir -p "$HOME"
  unset QT_QPA_PLATFORM
}

# Runs a command on a virtual display of its own (no window manager).
on_display() {
  xvfb-run -a -s "-screen 0 1280x800x24" "$@"
}

# --- inside the display; the session sets $log (the program's output)

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds;
# fails when SECONDS have passed.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.1
  done
}

log_has() { tail -n +"$(($2 + 1))" "$log" | grep -q -- "$1"; }
# wait_log PATTERN LINE: waits until the log has gained a line matching
# PATTERN after line LINE.
wait_log() {
  wait_until 30 log_has "$1" "$2" && return 0
  echo "${phase:+$phase: }timed out waiting for: $1" >&2
  return 1
}
file_has() { grep -q -- "$1" "$2" 2>/dev/null; }
# jpeg_quality FILE: the JPG quality FILE's quantisation tables tell, into $q.
# shellcheck disable=SC2034 # q is the caller's answer
jpeg_quality() { q=$(identify -format "%Q" "$1" 2>/dev/null); }
count_log() { tail -n +"$(($2 + 1))" "$log" | grep -c -- "$1" || true; }
lines() { wc -l <"$log"; }

# start_with_camera LOG FIFO [LAUNCHER OPTIONS...]: starts $program under the
# simulated camera's launcher ($launcher) with one document camera and FIFO
# as its control channel, held open on descriptor 7; $launcher_pid.
start_with_camera() {
  log=$1
  local fifo=$2
  shift 2
  mkfifo "$fifo"
  "$launcher" --control "$fifo" --camera "3a5c:0101:Document Camera" "$@" -- "$program" >"$log" 2>&1 &
  # shellcheck disable=SC2034 # for the caller, who closes the program by it
  launcher_pid=$!
  exec 7<>"$fifo" # keep the control channel open between commands
}
# camera unplug 0, camera plug 0, camera stall, ...
camera() { echo "$*" >&7; }

# shot NAME: the whole screen into $out/NAME.png once it has stopped changing
# (two grabs a moment apart alike, the preview's frames being one picture), or
# the last grab after 5 s.
shot() {
  local still="$out/.$1.previous.png" deadline=$((SECONDS + 5))
  import -window root "$still"
  while :; do
    import -window root "$out/$1.png"
    if [ "$(compare -metric AE "$still" "$out/$1.png" null: 2>&1)" = 0 ] || ((SECONDS >= deadline)); then break; fi
    mv "$out/$1.png" "$still"
  done
  rm -f "$still"
}
# shot_until NAME CHECK ARGS...: takes screenshot NAME until CHECK NAME ARGS
# passes on it (what a step shows may be painted a moment after it is done);
# fails with the last screenshot kept when it has not passed after 10 s.
shot_until() {
  local name=$1 check=$2 deadline=$((SECONDS + 10))
  shift 2
  until shot "$name" && "$check" "$name" "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
  done
}
# preview_stat NAME FX: a statistic of the preview area of screenshot NAME
# (the form's frame, inside its border).
preview_stat() {
  preview_area || return 1
  convert "$out/$1.png" -crop "$((area_w - 16))x$((area_h - 13))+$((MX + 8))+$((MY + 8))" +repage \
    -colorspace Gray -format "%[fx:$2]" info:
}
# window_drawn NAME: screenshot NAME shows a window of at least 800x600 pixels
# (the screen's content, trimmed) with more than one colour.
window_drawn() {
  local w h sd
  read -r w h sd < <(convert "$out/$1.png" -trim -format "%w %h %[fx:standard_deviation]\n" info:)
  echo "$1: content ${w}x$h, deviation $sd"
  [ "$w" -ge 800 ] && [ "$h" -ge 600 ] && awk -v sd="$sd" 'BEGIN { exit !(sd > 0.01) }'
}
# has_picture NAME: the preview area of screenshot NAME (taken again until it
# does) shows a picture: light page and dark desk, not a flat panel.
picture_shown() {
  local sd
  sd=$(preview_stat "$1" standard_deviation)
  echo "$1: preview deviation $sd"
  awk -v sd="$sd" 'BEGIN { exit !(sd > 0.12) }'
}
has_picture() { picture_shown "$1" || shot_until "$1" picture_shown; }
# has_text_only NAME: a line of text on the plain panel: a few dark pixels, no
# picture (screenshot NAME taken again until it shows that).
text_only_shown() {
  local sd lo
  sd=$(preview_stat "$1" standard_deviation)
  lo=$(preview_stat "$1" minima)
  echo "$1: preview deviation $sd, darkest $lo"
  awk -v sd="$sd" -v lo="$lo" 'BEGIN { exit !(sd < 0.12 && lo < 0.4) }'
}
has_text_only() { text_only_shown "$1" || shot_until "$1" text_only_shown; }

# --- where the widgets are: the forms, and the window's layouts

# form_rect FORM NAME: "X Y WIDTH HEIGHT PLACE" of widget NAME in the form
# FORM (mainwindow.ui, csettingdlg.ui): its geometry plus that of each
# enclosing widget up to PLACE, the nearest one the form gives no geometry (a
# layout or a tab widget places it), else the form's top level.
form_rect() {
  awk -v want="$2" '
    function take(line,   tag, value) {
      while (match(line, /<(x|y|width|height)>-?[0-9]+</)) {
        tag = substr(line, RSTART + 1, RLENGTH - 2)
        value = tag
        sub(/^[a-z]+>/, "", value)
        sub(/>.*/, "", tag)
        g[depth, tag] = value
        line = substr(line, RSTART + RLENGTH)
      }
    }
    /<widget / {
      if (found) exit # a child: the wanted widget'"'"'s geometry came before it
      depth++
      match($0, /name="[^"]*"/)
      name[depth] = substr($0, RSTART + 6, RLENGTH - 7)
      g[depth, "x"] = g[depth, "y"] = g[depth, "width"] = g[depth, "height"] = 0
      placed[depth] = 0
      if (name[depth] == want) found = 1
      if ($0 ~ /\/>[[:space:]]*$/) { if (found) exit; depth-- }
      next
    }
    /<\/widget>/ { if (found) exit; depth--; next }
    /<rect>/ && !placed[depth] { inrect = 1 }
    inrect {
      take($0)
      if ($0 ~ /<\/rect>/) {
        inrect = 0
        placed[depth] = 1
        if (found) exit
      }
    }
    END {
      if (!found) exit 1
      if (depth == 1) { print 0, 0, g[1, "width"], g[1, "height"], name[1]; exit }
      for (top = depth - 1; top > 1 && placed[top]; top--) {}
      x = y = 0
      for (i = top + 1; i <= depth; i++) { x += g[i, "x"]; y += g[i, "y"] }
      print x, y, g[depth, "width"], g[depth, "height"], name[top]
    }' "$E2E_FORMS/$1"
}
# form_size FORM NAME PROPERTY: "WIDTH HEIGHT" of NAME's size PROPERTY
# (minimumSize, maximumSize) in the form.
form_size() {
  sed -n "/name=\"$2\"/,/<\/widget>/p" "$E2E_FORMS/$1" | grep -m 1 "name=\"$3\"" | sed 's/[^0-9]\+/ /g'
}

# main_window: the program's main window (its largest window) into MX, MY, MW, MH.
main_window() {
  local w best=0
  for w in $(xdotool search --onlyvisible --class '^solvane-plimo-base$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if ((WIDTH * HEIGHT > best)); then
      best=$((WIDTH * HEIGHT))
      MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
    fi
  done
  ((best > 0)) || { echo "no window of the program" >&2; return 1; }
}
# main_place PLACE: the screen corner of a part of the main window its layouts
# place, into place_x, place_y: the side column (frame_2, of fixed width) runs
# down the window's right edge with the option box (groupBox) at its top and
# the button box (groupBox_2, of fixed height) at its bottom; the strip's
# frame (frame_3, of fixed height) sits at the bottom left, under the preview.
main_place() {
  local side tall
  main_window || return 1
  read -r side _ < <(form_size mainwindow.ui frame_2 minimumSize)
  case $1 in
  groupBox) place_x=$((MX + MW - side)) place_y=$MY ;;
  groupBox_2)
    read -r _ tall < <(form_size mainwindow.ui groupBox_2 maximumSize)
    place_x=$((MX + MW - side)) place_y=$((MY + MH - tall))
    ;;
  frame_3)
    read -r _ tall < <(form_size mainwindow.ui frame_3 maximumSize)
    place_x=$MX place_y=$((MY + MH - tall))
    ;;
  *)
    echo "no place known for $1" >&2
    return 1
    ;;
  esac
}
# preview_area: the size of the preview (frame) into area_w, area_h: all the
# window left of the side column and above the strip.
preview_area() {
  local side strip
  main_window || return 1
  read -r side _ < <(form_size mainwindow.ui frame_2 minimumSize)
  read -r _ strip < <(form_size mainwindow.ui frame_3 maximumSize)
  area_w=$((MW - side)) area_h=$((MH - strip))
}
# main_point NAME [DX]: the screen point of widget NAME of the main window,
# into point_x, point_y: its centre, or DX pixels in from its left edge (a
# check box's box).
main_point() {
  local x y w h place
  read -r x y w h place < <(form_rect mainwindow.ui "$1") || {
    echo "no widget $1 in the form" >&2
    return 1
  }
  main_place "$place" || return 1
  point_x=$((place_x + x + ${2:-$((w / 2))}))
  point_y=$((place_y + y + h / 2))
}
# click NAME [DX]: a click on widget NAME of the main window.
click() { main_point "$@" && xdotool mousemove "$point_x" "$point_y" click 1; }
# strip_point DX DY: a point of the strip, DX DY from its corner.
strip_point() {
  main_place frame_3 || return 1
  point_x=$((place_x + $1)) point_y=$((place_y + $2))
}

program_windows() { xdotool search --onlyvisible --class '^solvane-plimo-base$' 2>/dev/null | sort; }
# new_windows: the program's windows shown now that were not in $windows.
new_windows() { comm -13 <(printf '%s\n' "$windows") <(program_windows) | grep .; }
popup_shown() { popup=$(new_windows); }
popup_gone() {
  local w
  for w in $popup; do
    if xdotool search --onlyvisible --class '^solvane-plimo-base$' 2>/dev/null | grep -qx "$w"; then return 1; fi
  done
}
# popup_keys KEYS...: after a click that opens a list or a menu (a window of
# the program's own shown over the others, which were $windows before the
# click), waits for it and presses KEYS.
popup_keys() {
  wait_until 10 popup_shown || {
    echo "${phase:+$phase: }no list or menu opened" >&2
    return 1
  }
  xdotool key "$@"
}
# popup_then KEYS...: popup_keys, then waits until the list has gone.
popup_then() {
  popup_keys "$@" || return 1
  wait_until 10 popup_gone || {
    echo "${phase:+$phase: }the list stays open" >&2
    return 1
  }
}
# choose NAME KEYS...: chooses an entry of the main window's combo box NAME:
# opens its list, closes it (the box keeps the keyboard), then presses KEYS.
choose() {
  local name=$1
  shift
  windows=$(program_windows)
  click "$name" && popup_then Escape && xdotool key "$@"
}
# strip_menu DX DY N: entry N of the strip's context menu opened at DX DY of
# the strip (keyboard); the caller waits for what the entry does (the menu
# may stay shown while a dialog it opened runs).
strip_menu() {
  strip_point "$1" "$2" || return 1
  windows=$(program_windows)
  xdotool mousemove "$point_x" "$point_y" click 3
  popup_keys --repeat "$3" Down && xdotool key Return
}

# --- the settings dialog

# open_settings: the settings button, and the dialog (设置) shown at its
# form's size; its corner into dlg_x, dlg_y.
open_settings() {
  local form_w form_h
  click setBtn || return 1
  wait_window '^设置$' || return 1
  dlg_x=$X dlg_y=$Y
  read -r _ _ form_w form_h _ < <(form_rect csettingdlg.ui CSettingDlg)
  if [ "$WIDTH" != "$form_w" ] || [ "$HEIGHT" != "$form_h" ]; then
    echo "the dialog is ${WIDTH}x$HEIGHT, its form ${form_w}x$form_h" >&2
    return 1
  fi
}
# A tab page's corner below its tab widget's: the tab bar and the frame of
# the style, which the form does not give.
TAB_PAGE_INSET_X=2
TAB_PAGE_INSET_Y=28
# dialog_point NAME: the screen point (centre) of widget NAME of the open
# dialog, into point_x, point_y.
dialog_point() {
  local x y w h place tx ty
  read -r x y w h place < <(form_rect csettingdlg.ui "$1") || {
    echo "no widget $1 in the dialog's form" >&2
    return 1
  }
  point_x=$((dlg_x + x + w / 2)) point_y=$((dlg_y + y + h / 2))
  if [ "$place" != CSettingDlg ]; then # on a page of the tab widget
    read -r tx ty _ < <(form_rect csettingdlg.ui settingWidget)
    point_x=$((point_x + tx + TAB_PAGE_INSET_X)) point_y=$((point_y + ty + TAB_PAGE_INSET_Y))
  fi
}
click_dialog() { dialog_point "$1" && xdotool mousemove "$point_x" "$point_y" click 1; }
# dialog_tab preferences|files: a tab of the dialog. Tabs are as wide as their
# titles in the style's font: their centres along the bar, from the tab
# widget's corner.
dialog_tab() {
  local tx ty
  read -r tx ty _ < <(form_rect csettingdlg.ui settingWidget)
  case $1 in
  preferences) xdotool mousemove $((dlg_x + tx + 32)) $((dlg_y + ty + 16)) click 1 ;;
  files) xdotool mousemove $((dlg_x + tx + 102)) $((dlg_y + ty + 16)) click 1 ;;
  esac
}
# choose_in_dialog NAME KEYS...: as choose, for the dialog's combo box NAME.
choose_in_dialog() {
  local name=$1
  shift
  windows=$(program_windows)
  click_dialog "$name" && popup_then Escape && xdotool key "$@"
}

window_shown() { win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$win" ]; }
# wait_window TITLE: waits until a window whose title matches TITLE is shown;
# its id goes to $win, its geometry to X, Y, WIDTH, HEIGHT.
wait_window() {
  if wait_until 30 window_shown "$1"; then
    eval "$(xdotool getwindowgeometry --shell "$win")"
    return 0
  fi
  echo "no window $1" >&2
  return 1
}
window_hidden() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
window_gone() {
  wait_until 30 window_hidden "$1" && return 0
  echo "window $1 is still open" >&2
  return 1
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }
# close_program PID: closes the program's main window as a user does (the
# close button's message, sent by xclose since there is no window manager)
# and answers the exit status of PID (the program, or the launcher that runs it).
close_program() {
  local pid=$1 status=0
  win=$(xdotool search --onlyvisible --class '^solvane-plimo-base$' | head -n 1)
  if [ -z "$win" ]; then
    echo "close_program: no window of the program is shown" >&2
    kill "$pid"
    wait "$pid" || true
    return 1
  fi
  "$SOLVANE_XCLOSE" "$win"
  if ! wait_until 30 process_gone "$pid"; then
    echo "close_program: still running 30 s after its window was closed" >&2
    kill -9 "$pid"
    wait "$pid" || true
    return 1
  fi
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "close_program: the program ended with status $status" >&2
  fi
  return "$status"
}

# --- the question asked when the window is closed with photographs kept

# close_question_shown: the question (a small window of the program) is shown;
# its geometry goes to X, Y, WIDTH, HEIGHT.
close_question_shown() {
  local w
  for w in $(xdotool search --onlyvisible --class '^solvane-plimo-base$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -lt 600 ]; then return 0; fi
  done
  return 1
}
# The question's buttons, from its bottom right: 关闭并删除照片, then 返回
# (the default, at the corner).
click_close_and_delete() { xdotool mousemove $((X + WIDTH - 157)) $((Y + HEIGHT - 26)) click 1; }

# close_deleting_photographs PID: closes the window while the strip holds
# photographs, answers the question with 关闭并删除照片, and answers the exit
# status as close_program does; fails when no question was asked.
close_deleting_photographs() {
  local pid=$1 status=0 answerer
  (wait_until 30 close_question_shown && click_close_and_delete) &
  answerer=$!
  close_program "$pid" || status=$?
  if ! wait "$answerer"; then
    echo "close_deleting_photographs: no question at the close" >&2
    status=1
  fi
  return "$status"
}
