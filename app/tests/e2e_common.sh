# shellcheck shell=bash
# Sourced by the end-to-end tests, outside and inside the virtual display:
# the scratch folders, the display, the program with a simulated camera and
# its control channel, bounded waits on the log and on windows, screenshots,
# the combo boxes and closing the window as a user does.
# SOLVANE_XCLOSE is the path of xclose (set by ctest).

E2E_COMMON=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_common.sh
export E2E_COMMON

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

# shot NAME: the whole screen into $out/NAME.png, after the last change was painted.
shot() {
  sleep "${E2E_SHOT_DELAY:-0.5}"
  import -window root "$out/$1.png"
}
# preview_stat NAME FX: a statistic of the preview area of screenshot NAME.
preview_stat() { convert "$out/$1.png" -crop 670x495+8+8 +repage -colorspace Gray -format "%[fx:$2]" info:; }
# The preview area shows a picture: light page and dark desk, not a flat panel.
has_picture() {
  local sd
  sd=$(preview_stat "$1" standard_deviation)
  echo "$1: preview deviation $sd"
  awk -v sd="$sd" 'BEGIN { exit !(sd > 0.12) }'
}
# A line of text on the plain panel: a few dark pixels, no picture.
has_text_only() {
  local sd lo
  sd=$(preview_stat "$1" standard_deviation)
  lo=$(preview_stat "$1" minima)
  echo "$1: preview deviation $sd, darkest $lo"
  awk -v sd="$sd" -v lo="$lo" 'BEGIN { exit !(sd < 0.12 && lo < 0.4) }'
}

# choose X Y KEYS...: chooses an entry of the combo box at X,Y: opens it,
# closes its popup, then presses KEYS.
choose() {
  local x=$1 y=$2
  shift 2
  xdotool mousemove "$x" "$y" click 1
  sleep 0.5
  xdotool key Escape
  sleep 0.3
  xdotool key "$@"
  sleep 0.3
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
