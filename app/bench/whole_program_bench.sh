#!/bin/bash
# Whole-program benchmark of the live picture (run by hand, not a test).
#
# Runs the installed program (the staged install of a build folder) under its
# own Xvfb with the simulated camera, one run per frame size and camera rate,
# and prints a table:
#   shown fps      paints of a frame ("display the image" lines) per second,
#                  and as a ratio to the camera's rate
#   cb fps         frames handed to the program by the camera library
#   cpu/frame      the program's processor time (utime+stime of every thread,
#                  the simulated camera's frame thread included) per shown frame
#   paced          one full libjpeg-turbo decode (RGB) of the same frame, paced
#                  at the camera's rate: median and mean; x_paced = cpu/frame /
#                  paced median, the ratio of the targets in
#                  docs/performance.md
#   hot            the same decode back to back (bursts of 10, once a second):
#                  median; x_hot = cpu/frame / hot. Usually a little lower than
#                  paced (so x_hot higher); both are printed, each labelled, so
#                  that neither is taken for the other
#   VmHWM, VmRSS   resident memory at the end of the measured window
#   ff fps         frames ffmpeg received and decoded from the same simulated
#                  camera (a camera of its own, same size, rate and commands)
#                  over the same window, on a processor of its own;
#                  x_ff = shown / ffmpeg's frames, the live picture's target
# then the window minimised with a camera streaming: the GUI thread's wake-ups
# (its voluntary context switches) per second, with the paints and frames
# handed over meanwhile; and, last, the idle cost with no camera attached:
# context switches (all threads, voluntary + involuntary) and processor time
# per second.
#
#   app/bench/whole_program_bench.sh [BUILD_DIR]     (default: build)
# Environment:
#   BENCH_SECONDS   measured time of each run (60)
#   BENCH_WARMUP    seconds after the first shown frame before measuring (5)
#   BENCH_SIZES     frame sizes ("1280x720 1920x1080 2592x1944 3264x2448"; "": none)
#   BENCH_RATES     camera rates ("15 30")
#   BENCH_IDLE      measured seconds of the idle run (BENCH_SECONDS)
#   BENCH_CPU       the processor the program and the floor share (the last
#                   one); "none" pins neither
#   BENCH_FFMPEG    "off": no ffmpeg beside the program (on when ffmpeg is
#                   installed; a measuring tool, not a dependency)
#   BENCH_FFMPEG_CPU  ffmpeg's processor (the one before BENCH_CPU)
#   BENCH_FLOOR     "off": no decode floor (it shares the program's processor,
#                   half of it at the largest sizes; off for the frame counts)
#   BENCH_FFMPEG_DECODE  "copy": ffmpeg only receives the frames, decoding
#                   none (by default it decodes each, as a viewer does)
#   BENCH_LOAD      "busy": a busy loop on every processor but the pinned
#                   ones, for the whole run
#   BENCH_MINIMISED measured seconds of the minimised run (10; 0: none); the
#                   camera at BENCH_MINIMISED_SIZE (1920x1080), 30 fps
#
# The floor is measured by decode_floor beside the program, over the same
# window (started at its start, collected after its end), because this shared
# machine's speed drifts by 15-25 % over tens of seconds: a floor measured in a
# short burst before or after the run compares the program with another
# machine. It decodes as the program does, once per camera period, each time
# from a fresh copy of the frame's bytes (the program gets a new frame each
# period), timed with the thread's processor clock; periods it falls behind on
# (after a burst, at the largest sizes) are passed over, not caught up. The
# frame is taken from the simulated camera before the program starts, since the
# program holds the camera while streaming.
#
# The program (every thread, the simulated camera's included) and the floor
# run on one processor, BENCH_CPU: the processors of this machine differ in
# speed and drift each on its own (the same decode took 5.7-8.8 ms from one
# processor to another, and 6.2 then 8.8 ms on one of them), so a floor
# measured on another processor than the program's compares the program with
# another machine again. Each measures its own threads' processor time, which
# sharing the processor does not add to; the program's cost per frame with and
# without the floor beside it differed by less than the run-to-run spread.
# On one processor the ratio repeats within a few per cent from processor to
# processor and run to run (docs/performance.md). Pinning also keeps the
# program's threads on one processor, so they hand the picture over in that
# processor's caches; BENCH_CPU=none runs both unpinned, for comparison.
#
# The program asks the camera for 15 fps. The 15 fps camera supports 30, 15 and
# 5 fps and takes that request; the 30 fps camera only runs at 30 fps: like a
# UVC driver it answers the request with success and the 1/30 s interval it
# really runs at, and the program paces at the rate the driver reported.
set -u

build=$(cd "${1:-build}" && pwd) || exit 2
seconds=${BENCH_SECONDS:-60}
warmup=${BENCH_WARMUP:-5}
sizes=${BENCH_SIZES-"1280x720 1920x1080 2592x1944 3264x2448"}
rates=${BENCH_RATES-"15 30"}
idle=${BENCH_IDLE:-$seconds}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin=()
[ "$cpu" != none ] && pin=(taskset -c "$cpu")
ffmpeg=
[ "${BENCH_FFMPEG:-on}" != off ] && ffmpeg=$(command -v ffmpeg)
ffmpeg_cpu=${BENCH_FFMPEG_CPU:-}
if [ -z "$ffmpeg_cpu" ] && [ "$cpu" != none ]; then
    ffmpeg_cpu=$(((cpu + $(nproc) - 1) % $(nproc)))
fi
ffpin=()
[ -n "$ffmpeg_cpu" ] && [ "$ffmpeg_cpu" != none ] && ffpin=(taskset -c "$ffmpeg_cpu")
busy=${BENCH_LOAD:-none}

floor=$build/app/bench/decode_floor
bench_tools=("$floor")
# The installed program, the simulated camera, our own X server and the
# helpers shared with the photograph benchmark.
# shellcheck source=benchsetup.sh
. "$(dirname "$0")/benchsetup.sh"

# ffmpeg and the busy loops are stopped on exit too.
ff_pid=
busy_pids=()
stop_extras() {
    [ -n "$ff_pid" ] && kill -TERM "$ff_pid" 2> /dev/null && wait "$ff_pid" 2> /dev/null
    for p in "${busy_pids[@]}"; do
        kill -TERM "$p" 2> /dev/null && wait "$p" 2> /dev/null
    done
}
trap 'stop_extras; cleanup' EXIT

# The load: a busy loop on every processor but the program's and ffmpeg's.
if [ "$busy" = busy ]; then
    for ((c = 0; c < $(nproc); c++)); do
        [ "$c" = "$cpu" ] || [ "$c" = "$ffmpeg_cpu" ] && continue
        taskset -c "$c" sh -c 'while :; do :; done' &
        busy_pids+=($!)
    done
fi

# Starts ffmpeg reading a simulated camera of its own (launcher options in
# "$@") at SIZE and RATE, decoding every frame it receives; its progress (a
# frame count every 0.1 s) goes to PROGRESS. Sets ff_pid.
start_ffmpeg() {
    local size=$1 rate=$2 progress=$3 log=$4
    shift 4
    ff_pid=
    [ -n "$ffmpeg" ] || return 0
    local codec=()
    [ "${BENCH_FFMPEG_DECODE:-}" = copy ] && codec=(-c:v copy)
    HOME=$work/home "${ffpin[@]}" "$launcher" "$@" -- "$ffmpeg" -hide_banner -nostdin -loglevel error \
        -f v4l2 -input_format mjpeg -video_size "$size" -framerate "$rate" -i /dev/video0 \
        "${codec[@]}" -fps_mode passthrough -progress "$progress" -stats_period 0.1 -f null - > "$log" 2>&1 &
    ff_pid=$!
}

stop_ffmpeg() {
    [ -n "$ff_pid" ] || return 0
    kill -TERM "$ff_pid" 2> /dev/null
    wait "$ff_pid" 2> /dev/null
    ff_pid=
}

# Frames ffmpeg has output so far (its last progress report).
ff_frames() { [ -s "$1" ] && sed -n 's/^frame=//p' "$1" | tail -n1 || echo 0; }


echo "# whole-program benchmark: $(date -u '+%F %T') UTC, nproc $(nproc), $(uname -m)"
echo "# $seconds s per run after ${warmup} s warm-up; load average (1 min) at start and end of each run"
echo "# paced and hot: full decodes of the same frame by decode_floor over the same window"
echo "# program and floor on processor: $cpu; ffmpeg: ${ffmpeg:-none} on processor ${ffmpeg_cpu:-any}" \
    "(${BENCH_FFMPEG_DECODE:-decoding}); load: $busy"
format='%-10s %4s %8s %6s %7s %7s %6s %10s %8s %8s %7s %8s %6s %7s %7s %11s\n'
# shellcheck disable=SC2059
printf "$format" size cam shown x_cam cb_fps ff x_ff cpu/frame paced paced x_paced hot x_hot VmHWM VmRSS load
# shellcheck disable=SC2059
printf "$format" "" fps fps "" "" fps "" ms med_ms mean_ms "" med_ms "" MB MB start/end

for size in $sizes; do
    frame=$work/frame-$size.jpg
    grab_frame "$size" "$frame" || continue
    for rate in $rates; do
        commands="reset;rates 30,15,5"
        [ "$rate" != 15 ] && commands="reset;rates $rate"
        log=$work/run-$size-$rate.log
        load0=$(load)
        if ! start_program "$log" --formats "MJPG:$size" --commands "$commands"; then
            stop_program
            continue
        fi
        ffprog=$work/ffprogress-$size-$rate.txt
        start_ffmpeg "$size" "$rate" "$ffprog" "$work/ffmpeg-$size-$rate.log" \
            --formats "MJPG:$size" --commands "$commands"
        # Until the first frame is shown (at most 30 s), then the warm-up.
        for _ in $(seq 300); do
            [ "$(lines "$log" 'display the image')" -gt 0 ] && break
            sleep 0.1
        done
        sleep "$warmup"
        floor_out=$work/floor-$size-$rate.txt
        : > "$floor_out"
        if [ "${BENCH_FLOOR:-on}" != off ]; then
            "${pin[@]}" "$floor" --file "$frame" --seconds "$seconds" --rate "$rate" > "$floor_out" 2>&1 &
            floor_pid=$!
        fi
        t0=$(now)
        c0=$(cpu_ticks "$prog_pid")
        p0=$(lines "$log" 'display the image')
        d0=$(lines "$log" '^data:')
        f0=$(ff_frames "$ffprog")
        sleep "$seconds"
        t1=$(now)
        c1=$(cpu_ticks "$prog_pid")
        p1=$(lines "$log" 'display the image')
        d1=$(lines "$log" '^data:')
        f1=$(ff_frames "$ffprog")
        hwm=$(status_kb "$prog_pid" VmHWM)
        rss=$(status_kb "$prog_pid" VmRSS)
        floor_rc=0
        if [ -n "$floor_pid" ]; then
            wait "$floor_pid"
            floor_rc=$?
            floor_pid=
        fi
        stop_ffmpeg
        stop_program
        load1=$(load)
        if [ -n "$ffmpeg" ] && [ "$f1" -le "$f0" ]; then
            echo "ffmpeg received no frame at $size, $rate fps: $(tail -n3 "$work/ffmpeg-$size-$rate.log")" >&2
        fi
        paced=$(field paced_ms "$floor_out")
        if [ "${BENCH_FLOOR:-on}" != off ] && { [ "$floor_rc" != 0 ] || [ -z "$paced" ]; }; then
            echo "decode_floor failed at $size, $rate fps: $(cat "$floor_out")" >&2
        fi
        awk -v size="$size" -v rate="$rate" -v t="$(echo "$t1 - $t0" | bc -l)" \
            -v p=$((p1 - p0)) -v d=$((d1 - d0)) -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v hz="$hz" \
            -v paced="${paced:-0}" -v mean="$(field paced_mean_ms "$floor_out")" -v hot="$(field hot_ms "$floor_out")" \
            -v hwm="${hwm:-0}" -v rss="${rss:-0}" -v l="$load0/$load1" -v format="$format" 'BEGIN {
                fps = p / t
                cpu = p > 0 ? c * 1000.0 / hz / p : 0
                printf format, size, rate, sprintf("%.2f", fps), sprintf("%.3f", fps / rate),
                    sprintf("%.2f", d / t), (f > 0 ? sprintf("%.2f", f / t) : "-"),
                    (f > 0 ? sprintf("%.3f", p / f) : "-"), sprintf("%.2f", cpu), sprintf("%.2f", paced),
                    sprintf("%.2f", mean), (paced > 0 ? sprintf("%.2f", cpu / paced) : "-"),
                    sprintf("%.2f", hot), (hot > 0 ? sprintf("%.2f", cpu / hot) : "-"),
                    sprintf("%.1f", hwm / 1024), sprintf("%.1f", rss / 1024), l
            }'
    done
done

# Minimised: Xvfb has no window manager, so the window is unmapped, as a window
# manager does when it minimises one.
minimised=${BENCH_MINIMISED:-10}
msize=${BENCH_MINIMISED_SIZE:-1920x1080}
log=$work/minimised.log
load0=$(load)
if [ "$minimised" != 0 ] && command -v xdotool > /dev/null &&
    start_program "$log" --formats "MJPG:$msize" --commands "reset;rates 30"; then
    for _ in $(seq 300); do
        [ "$(lines "$log" 'display the image')" -gt 0 ] && break
        sleep 0.1
    done
    sleep "$warmup"
    for win in $(xdotool search --onlyvisible --pid "$prog_pid" 2> /dev/null); do
        xdotool windowunmap "$win"
    done
    sleep 2
    gui=/proc/$prog_pid/task/$prog_pid/status
    t0=$(now)
    v0=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$gui")
    p0=$(lines "$log" 'display the image')
    d0=$(lines "$log" '^data:')
    sleep "$minimised"
    t1=$(now)
    v1=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$gui")
    p1=$(lines "$log" 'display the image')
    d1=$(lines "$log" '^data:')
    stop_program
    awk -v t="$(echo "$t1 - $t0" | bc -l)" -v v=$((v1 - v0)) -v p=$((p1 - p0)) -v d=$((d1 - d0)) \
        -v size="$msize" -v l="$load0/$(load)" 'BEGIN {
            printf "minimised, camera at %s 30 fps: GUI thread %.2f wake-ups/s, %.2f paints/s, %.2f frames handed over/s, load %s\n",
                size, v / t, p / t, d / t, l
        }'
fi

# Idle: the window with no camera attached.
log=$work/idle.log
load0=$(load)
if start_program "$log" --unplugged; then
    sleep "$warmup"
    t0=$(now)
    s0=$(switches "$prog_pid")
    c0=$(cpu_ticks "$prog_pid")
    sleep "$idle"
    t1=$(now)
    s1=$(switches "$prog_pid")
    c1=$(cpu_ticks "$prog_pid")
    threads=$(find "/proc/$prog_pid/task" -mindepth 1 -maxdepth 1 | wc -l)
    rss=$(status_kb "$prog_pid" VmRSS)
    stop_program
    awk -v t="$(echo "$t1 - $t0" | bc -l)" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v hz="$hz" \
        -v n="$threads" -v rss="${rss:-0}" -v l="$load0/$(load)" 'BEGIN {
            printf "idle, no camera: %.1f context switches/s over %d threads, %.2f ms processor time/s, VmRSS %.1f MB, load %s\n",
                s / t, n, c * 1000.0 / hz / t, rss / 1024, l
        }'
fi
