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
# and, last, the idle cost with no camera attached: context switches (all
# threads, voluntary + involuntary) and processor time per second.
#
#   app/bench/whole_program_bench.sh [BUILD_DIR]     (default: build)
# Environment:
#   BENCH_SECONDS   measured time of each run (60)
#   BENCH_WARMUP    seconds after the first shown frame before measuring (5)
#   BENCH_SIZES     frame sizes ("1280x720 1920x1080 2592x1944 3264x2448")
#   BENCH_RATES     camera rates ("15 30")
#   BENCH_IDLE      measured seconds of the idle run (BENCH_SECONDS)
#   BENCH_CPU       the processor the program and the floor share (the last
#                   one); "none" pins neither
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
sizes=${BENCH_SIZES:-"1280x720 1920x1080 2592x1944 3264x2448"}
rates=${BENCH_RATES:-"15 30"}
idle=${BENCH_IDLE:-$seconds}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin=()
[ "$cpu" != none ] && pin=(taskset -c "$cpu")

floor=$build/app/bench/decode_floor
bench_tools=("$floor")
# The installed program, the simulated camera, our own X server and the
# helpers shared with the photograph benchmark.
# shellcheck source=benchsetup.sh
. "$(dirname "$0")/benchsetup.sh"

echo "# whole-program benchmark: $(date -u '+%F %T') UTC, nproc $(nproc), $(uname -m)"
echo "# $seconds s per run after ${warmup} s warm-up; load average (1 min) at start and end of each run"
echo "# paced and hot: full decodes of the same frame by decode_floor over the same window"
echo "# program and floor on processor: $cpu"
format='%-10s %4s %8s %6s %7s %10s %8s %8s %7s %8s %6s %7s %7s %11s\n'
# shellcheck disable=SC2059
printf "$format" size cam shown x_cam cb_fps cpu/frame paced paced x_paced hot x_hot VmHWM VmRSS load
# shellcheck disable=SC2059
printf "$format" "" fps fps "" "" ms med_ms mean_ms "" med_ms "" MB MB start/end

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
        # Until the first frame is shown (at most 30 s), then the warm-up.
        for _ in $(seq 300); do
            [ "$(lines "$log" 'display the image')" -gt 0 ] && break
            sleep 0.1
        done
        sleep "$warmup"
        floor_out=$work/floor-$size-$rate.txt
        "${pin[@]}" "$floor" --file "$frame" --seconds "$seconds" --rate "$rate" > "$floor_out" 2>&1 &
        floor_pid=$!
        t0=$(now)
        c0=$(cpu_ticks "$prog_pid")
        p0=$(lines "$log" 'display the image')
        d0=$(lines "$log" '^data:')
        sleep "$seconds"
        t1=$(now)
        c1=$(cpu_ticks "$prog_pid")
        p1=$(lines "$log" 'display the image')
        d1=$(lines "$log" '^data:')
        hwm=$(status_kb "$prog_pid" VmHWM)
        rss=$(status_kb "$prog_pid" VmRSS)
        wait "$floor_pid"
        floor_rc=$?
        floor_pid=
        stop_program
        load1=$(load)
        paced=$(field paced_ms "$floor_out")
        if [ "$floor_rc" != 0 ] || [ -z "$paced" ]; then
            echo "decode_floor failed at $size, $rate fps: $(cat "$floor_out")" >&2
        fi
        awk -v size="$size" -v rate="$rate" -v t="$(echo "$t1 - $t0" | bc -l)" \
            -v p=$((p1 - p0)) -v d=$((d1 - d0)) -v c=$((c1 - c0)) -v hz="$hz" \
            -v paced="${paced:-0}" -v mean="$(field paced_mean_ms "$floor_out")" -v hot="$(field hot_ms "$floor_out")" \
            -v hwm="${hwm:-0}" -v rss="${rss:-0}" -v l="$load0/$load1" -v format="$format" 'BEGIN {
                fps = p / t
                cpu = p > 0 ? c * 1000.0 / hz / p : 0
                printf format, size, rate, sprintf("%.2f", fps), sprintf("%.3f", fps / rate),
                    sprintf("%.2f", d / t), sprintf("%.2f", cpu), sprintf("%.2f", paced),
                    sprintf("%.2f", mean), (paced > 0 ? sprintf("%.2f", cpu / paced) : "-"),
                    sprintf("%.2f", hot), (hot > 0 ? sprintf("%.2f", cpu / hot) : "-"),
                    sprintf("%.1f", hwm / 1024), sprintf("%.1f", rss / 1024), l
            }'
    done
done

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
    threads=$(ls "/proc/$prog_pid/task" | wc -l)
    rss=$(status_kb "$prog_pid" VmRSS)
    stop_program
    awk -v t="$(echo "$t1 - $t0" | bc -l)" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v hz="$hz" \
        -v n="$threads" -v rss="${rss:-0}" -v l="$load0/$(load)" 'BEGIN {
            printf "idle, no camera: %.1f context switches/s over %d threads, %.2f ms processor time/s, VmRSS %.1f MB, load %s\n",
                s / t, n, c * 1000.0 / hz / t, rss / 1024, l
        }'
fi
