# Sourced by the end-to-end tests: closes the program's main window as a user
# does (the close button's message, sent by xclose since the virtual display
# runs no window manager) and answers the program's exit status.
#   close_program PID   (the program, or the launcher that runs it)
# SOLVANE_XCLOSE is the path of xclose.
close_program() {
  local pid=$1 win status=0
  win=$(xdotool search --onlyvisible --class '^solvane-plimo-base$' | head -n 1)
  if [ -z "$win" ]; then
    echo "close_program: no window of the program is shown" >&2
    kill "$pid"
    wait "$pid" || true
    return 1
  fi
  "$SOLVANE_XCLOSE" "$win"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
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
