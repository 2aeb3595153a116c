# The set-up the whole-program benchmarks share (sourced, not run): the
# installed program of a build folder, the simulated camera's launcher, a work
# folder removed on exit, our own Xvfb, and small helpers.
#
# Expects: build (the build folder), pin (the taskset prefix, possibly empty),
# bench_tools (more executables that must exist). Sets: launcher, program,
# work, DISPLAY; run_pid and prog_pid (start_program), floor_pid (for the
# caller's floor, stopped on exit). BENCH_KEEP=1 keeps the work folder (the
# program's logs) on exit.
# shellcheck shell=bash
# shellcheck disable=SC2154 # build, pin and bench_tools are the caller's (above)

launcher=$build/testsupport/simcam/with-simulated-camera.sh
root=$(sed -n 's/^SOLVANE_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
program=$root/solvane-plimo-base
for f in "$launcher" "$build/app/bench/decode_floor" "${bench_tools[@]}"; do
    [ -x "$f" ] || { echo "missing $f: build the tree first" >&2; exit 2; }
done
cmake --install "$build" > /dev/null || exit 2
[ -x "$program" ] || { echo "missing $program" >&2; exit 2; }

work=$(mktemp -d /tmp/wholebench.XXXXXX)
xvfb_pid=
run_pid=
floor_pid=
cleanup() {
    [ -n "$floor_pid" ] && kill -TERM "$floor_pid" 2> /dev/null && wait "$floor_pid" 2> /dev/null
    [ -n "$run_pid" ] && kill -TERM "$run_pid" 2> /dev/null && wait "$run_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
    if [ "${BENCH_KEEP:-0}" = 1 ]; then
        echo "# logs kept in $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Our own X server on a free display number.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=$(head -n1 "$work/display")
export DISPLAY=:$display
export QT_QPA_PLATFORM=xcb

# shellcheck disable=SC2034 # for the caller's processor times
hz=$(getconf CLK_TCK)
now() { date +%s.%N; }
# utime + stime of the whole process, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# Context switches of every thread of the process.
switches() {
    cat /proc/"$1"/task/*/status 2> /dev/null |
        awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
lines() { grep -c -- "$2" "$1" 2> /dev/null || true; }
load() { cut -d' ' -f1 /proc/loadavg; }
# The number NAME=<number> in decode_floor's output FILE.
field() { sed -n "s/^.*\<$1=\([0-9.]*\).*/\1/p" "$2"; }

# Starts the program under the launcher (extra launcher options in "$@") with
# a home folder of its own; sets run_pid (the launcher) and prog_pid. A
# function prepare_home, when defined, is called with the fresh home folder
# first (settings files). With stamp_lines=1 every line of the log starts with
# the time it was written (seconds since the epoch, to the microsecond; the
# program writes its output a line at a time).
start_program() {
    local log=$1
    shift
    rm -rf "${work:?}/home"
    mkdir -p "$work/home"
    [ "$(type -t prepare_home)" = function ] && prepare_home "$work/home"
    if [ "${stamp_lines:-0}" = 1 ]; then
        # As root the stamper runs with a real-time priority, so that a loaded
        # machine does not make it read (and stamp) lines late.
        # shellcheck disable=SC2016 # a perl program, expanded by perl
        local stamper=(perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf "%.6f %s", time, $_')
        [ "$(id -u)" = 0 ] && command -v chrt > /dev/null && stamper=(chrt -f 10 "${stamper[@]}")
        HOME=$work/home "${pin[@]}" "$launcher" "$@" -- "$program" > >("${stamper[@]}" > "$log") 2>&1 &
    else
        HOME=$work/home "${pin[@]}" "$launcher" "$@" -- "$program" > "$log" 2>&1 &
    fi
    run_pid=$!
    prog_pid=
    # The launcher's child that runs the program (the line stamper is a child too).
    for _ in $(seq 100); do
        for prog_pid in $(pgrep -P "$run_pid"); do
            [ "$(readlink "/proc/$prog_pid/exe")" = "$(readlink -f "$program")" ] && return 0
        done
        prog_pid=
        sleep 0.1
    done
    echo "the program did not start (see $log)" >&2
    return 1
}

# Takes one frame of the simulated camera at SIZE (WxH) into FILE with
# decode_floor, before the program holds the camera; false with a message.
grab_frame() {
    HOME=$work/home "$launcher" --formats "MJPG:$1" -- "$build/app/bench/decode_floor" \
        --save "$2" /dev/video0 "${1%x*}" "${1#*x}" > "$work/grab.log" 2>&1 && return 0
    echo "could not take a frame at $1: $(cat "$work/grab.log")" >&2
    return 1
}

stop_program() {
    kill -TERM "$run_pid" 2> /dev/null
    wait "$run_pid" 2> /dev/null
    run_pid=
}
