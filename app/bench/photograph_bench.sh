#!/bin/bash
# Whole-program benchmark of the photograph (run by hand, not a test).
#
# Runs the installed program (the staged install of a build folder) under its
# own Xvfb with the simulated camera at each frame size, with automatic crop
# off and on, and takes BENCH_SHOTS photographs through the window (a click on
# 拍照, as a user does). For each photograph, from the program's own log, each
# line stamped with the time it was written:
#   click->done   from the click's handling (its "file:" line) to the GUI
#                 thread learning that the file is written (its "SaveVideoData"
#                 line), where it adds the thumbnail and enables the controls
#   photo cpu     processor time of the photograph's thread over the photograph
#   gui cpu       processor time of the GUI thread over the same span (it
#                 paints the preview meanwhile)
#   all cpu       processor time of every thread of the program over the same
#                 span: the photograph's helpers (OpenCV's workers) included,
#                 and the preview's decoding meanwhile too, so an upper bound
#   faults        minor page faults of the program over the same span: the
#                 fresh pages it touched
#   gap           the longest time between two painted frames ("display the
#                 image") from the last paint before the click to the first
#                 after the photograph, in ms and in camera periods
#   rss           the program's resident memory (MB) idle with the camera
#                 streaming, 2 s after its first painted frame (before the
#                 first photograph), and after the last photograph
# Beside each photograph, right after it, photo_floor decodes the very frame
# the camera sends and encodes it again (quality 95, 4:2:0, in memory, hot
# buffers: the least a photograph of it costs) three times (on the program's
# last processor when it is pinned), and its medians are the floor of that
# photograph:
# x_wall = click->done / floor elapsed, x_cpu = photo cpu / floor processor
# time, x_gui = gui cpu / floor processor time, x_all = all cpu / floor
# processor time. The table gives each figure's
# median over the photographs, the first photograph's x_wall and faults (a
# fresh process pays its first calls) and the longest gap of all.
#
#   app/bench/photograph_bench.sh [BUILD_DIR]     (default: build)
# Environment:
#   BENCH_SIZES   frame sizes ("2592x1944 3264x2448")
#   BENCH_SHOTS   photographs per run (8)
#   BENCH_CROPS   "none auto" (automatic crop off, on)
#   BENCH_RATE    the camera's rate (15)
#   BENCH_CPUS    processors to pin the program to, e.g. "6,7" (the floor goes on
#                 the last of them); unpinned by default ("none"), as a user
#                 runs it: the photograph runs beside the live picture, which
#                 keeps decoding, and two processors shared with other load
#                 measure the share the program gets of them more than its cost
#   PHOTO_FLOOR   the floor program (the build's app/bench/photo_floor), e.g.
#                 to measure an older build of the program against the same floor
#
# Targets (docs/performance.md): x_wall at most 1.3 without crop and 2.5 with
# automatic crop; no gap longer than three camera periods.
set -u

build=$(cd "${1:-build}" && pwd) || exit 2
sizes=${BENCH_SIZES:-"2592x1944 3264x2448"}
shots=${BENCH_SHOTS:-8}
crops=${BENCH_CROPS:-"none auto"}
rate=${BENCH_RATE:-15}
n=$(nproc)
cpus=${BENCH_CPUS:-none}
pin=()
floor_pin=()
if [ "$cpus" != none ]; then
    pin=(taskset -c "$cpus")
    floor_pin=(taskset -c "${cpus##*,}")
fi

floor=${PHOTO_FLOOR:-$build/app/bench/photo_floor}
bench_tools=("$floor")
for tool in xdotool perl; do
    command -v "$tool" > /dev/null || { echo "missing $tool" >&2; exit 2; }
done
# shellcheck source=benchsetup.sh
. "$(dirname "$0")/benchsetup.sh"
stamp_lines=1

# Processor time of one thread (nanoseconds) from its scheduler statistics.
thread_ns() { cut -d' ' -f1 "/proc/$1/task/$2/schedstat" 2> /dev/null || echo 0; }
# Minor page faults of the whole process (fresh pages it touched).
minor_faults() { awk '{ sub(/^.*\) /, ""); print $8 }' "/proc/$1/stat"; }
# The same, of every thread of the process.
process_ns() { cat /proc/"$1"/task/*/schedstat 2> /dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
# The thread of the process named NAME, if any.
thread_named() {
    local t
    for t in /proc/"$1"/task/*; do
        [ "$(cat "$t/comm" 2> /dev/null)" = "$2" ] && { basename "$t"; return; }
    done
}
# Seconds of the Nth line (from 1) of the log holding TEXT.
stamp_of() { grep -F -- "$2" "$1" | sed -n "${3}p" | cut -d' ' -f1; }
# Waits (at most 30 s) until the log holds TEXT N times.
wait_lines() {
    for _ in $(seq 3000); do
        [ "$(grep -cF -- "$2" "$1")" -ge "$3" ] && return 0
        sleep 0.01
    done
    return 1
}

echo "# whole-program photograph benchmark: $(date -u '+%F %T') UTC, nproc $n, $(uname -m)"
echo "# $shots photographs a run, camera at $rate fps; processors of the program: $cpus, of the floor: ${cpus##*,}"
format='%-10s %-5s %5s %9s %6s %6s %9s %6s %8s %6s %8s %6s %8s %8s %7s %7s %7s %7s %6s %6s %11s\n'
# shellcheck disable=SC2059
printf "$format" size crop shots click-done x_wall first photo_cpu x_cpu gui_cpu x_gui all_cpu x_all \
    floor floor faults faults gap gap rss rss load
# shellcheck disable=SC2059
printf "$format" "" "" "" ms "" x_wall ms "" ms "" ms "" cpu_ms wall_ms "" first ms periods idle end start/end

for size in $sizes; do
    frame=$work/frame-$size.jpg
    grab_frame "$size" "$frame" || continue
    commands="reset;rates 30,15,5"
    [ "$rate" != 15 ] && commands="reset;rates $rate"
    for crop in $crops; do
        log=$work/run-$size-$crop.log
        load0=$(load)
        if ! start_program "$log" --formats "MJPG:$size" --commands "$commands"; then
            stop_program
            continue
        fi
        if ! wait_lines "$log" 'display the image' 1; then
            echo "no frame shown at $size (see $log)" >&2
            stop_program
            continue
        fi
        sleep 2
        rss_idle=$(status_kb "$prog_pid" VmRSS)
        if [ "$crop" = auto ]; then
            # The crop box (its last entry is 自动裁切), as e2e_photos.sh chooses it.
            xdotool mousemove 790 273 click 1
            sleep 0.5
            xdotool key Escape
            sleep 0.3
            xdotool key End
            sleep 0.5
        fi
        results=$work/shots-$size-$crop.txt
        : > "$results"
        for i in $(seq "$shots"); do
            photo_tid=$(thread_named "$prog_pid" photograph)
            g0=$(thread_ns "$prog_pid" "$prog_pid")
            a0=$(process_ns "$prog_pid")
            m0=$(minor_faults "$prog_pid")
            p0=0
            [ -n "$photo_tid" ] && p0=$(thread_ns "$prog_pid" "$photo_tid")
            xdotool mousemove 736 498 click 1
            if ! wait_lines "$log" '] SaveVideoData ' "$i"; then
                echo "photograph $i at $size, crop $crop did not finish (see $log)" >&2
                break
            fi
            g1=$(thread_ns "$prog_pid" "$prog_pid")
            a1=$(process_ns "$prog_pid")
            m1=$(minor_faults "$prog_pid")
            [ -z "$photo_tid" ] && photo_tid=$(thread_named "$prog_pid" photograph)
            p1=$(thread_ns "$prog_pid" "$photo_tid")
            file=$work/home/.zideraverudo-preview-$(printf %04d "$i").jpg
            [ -s "$file" ] || echo "photograph $i at $size, crop $crop: no file written" >&2
            floor_line=$("${floor_pin[@]}" "$floor" "$frame" 3)
            sleep 0.5 # a few painted frames after it, for its gap
            echo "$(stamp_of "$log" '] file:' "$i") $(stamp_of "$log" '] SaveVideoData ' "$i")" \
                "$(((g1 - g0) / 1000)) $(((p1 - p0) / 1000)) $(field cpu_ms <(echo "$floor_line"))" \
                "$(field wall_ms <(echo "$floor_line"))" "$(((a1 - a0) / 1000))" "$((m1 - m0))" >> "$results"
            sleep 0.5
        done
        rss_end=$(status_kb "$prog_pid" VmRSS)
        stop_program
        # The longest gap between paints around each photograph, with its figures.
        grep -F 'display the image' "$log" | cut -d' ' -f1 > "$work/paints.txt"
        awk -v size="$size" -v crop="$crop" -v rate="$rate" -v l="$load0/$(load)" -v format="$format" \
            -v rss0="$rss_idle" -v rss1="$rss_end" '
            function median(a, k,   i, j, t) {
                for (i = 2; i <= k; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
                return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
            }
            FNR == NR { paint[++np] = $1; next }
            {
                k++
                click = $1; done = $2
                wall[k] = (done - click) * 1000; gui[k] = $3 / 1000; photo[k] = $4 / 1000
                fcpu[k] = $5; fwall[k] = $6; all[k] = $7 / 1000
                xa[k] = fcpu[k] > 0 ? all[k] / fcpu[k] : 0
                faults[k] = $8
                xw[k] = fwall[k] > 0 ? wall[k] / fwall[k] : 0
                xc[k] = fcpu[k] > 0 ? photo[k] / fcpu[k] : 0
                xg[k] = fcpu[k] > 0 ? gui[k] / fcpu[k] : 0
                if (k == 1) { first = xw[k]; firstfaults = faults[k] }
                prev = 0
                for (i = 1; i <= np; i++) {
                    if (paint[i] < click) { prev = paint[i]; continue }
                    if (prev > 0 && (paint[i] - prev) * 1000 > gap) gap = (paint[i] - prev) * 1000
                    prev = paint[i]
                    if (paint[i] > done) break
                }
            }
            END {
                if (k == 0) { printf "%s %s: no photograph measured\n", size, crop; exit }
                printf format, size, crop, k, sprintf("%.1f", median(wall, k)), sprintf("%.2f", median(xw, k)),
                    sprintf("%.2f", first), sprintf("%.1f", median(photo, k)), sprintf("%.2f", median(xc, k)),
                    sprintf("%.1f", median(gui, k)), sprintf("%.2f", median(xg, k)),
                    sprintf("%.1f", median(all, k)), sprintf("%.2f", median(xa, k)),
                    sprintf("%.1f", median(fcpu, k)), sprintf("%.1f", median(fwall, k)),
                    sprintf("%.0f", median(faults, k)), firstfaults, sprintf("%.0f", gap), sprintf("%.2f", gap * rate / 1000),
                    sprintf("%.0f", rss0 / 1024), sprintf("%.0f", rss1 / 1024), l
            }' "$work/paints.txt" "$results"
    done
done
