# shellcheck shell=bash
# Helpers of the scripts that start the program on the user's desktop (sourced).

# Stops the calling script, before anything is installed or built, when there is
# no display to show the window on: Qt would only abort later.
require_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "$(basename "$0"): no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it in a desktop session)" >&2
    exit 1
  fi
}

# Starts COMMAND [ARGS...] detached from the terminal with its output (many lines
# a second while a camera streams) in a new log file, prints the file's path and
# returns; fails when the command ends within its first two seconds.
start_with_log() {
  local log pid status
  log=$(mktemp "${TMPDIR:-/tmp}/solvane-plimo-base.XXXXXX.log")
  nohup setsid "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  if timeout 2 tail --pid="$pid" -f /dev/null; then
    status=0
    wait "$pid" || status=$?
    echo "solvane-plimo-base ended at once (status $status); its output is in $log:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  echo "solvane-plimo-base runs (process $pid); its output goes to $log"
}
