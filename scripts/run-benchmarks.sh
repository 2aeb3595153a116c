#!/usr/bin/env bash
# Runs every benchmark of the project, one after the other, as
# docs/performance.md gives their commands, and keeps each one's report.
#   scripts/run-benchmarks.sh [build-dir]        (default: build)
# The build folder must hold a build with benchmarks (the default); it is
# installed into its staged root first (the OFD export and the whole program
# use the installed copy). Reports go to <build-dir>/bench-results/NAME.txt,
# each headed by the commit, the time and the load average.
# Environment:
#   BENCH_ONLY      space-separated names to run (default: all), e.g.
#                   "preview thumbnail"
#   BENCH_SECONDS   passed to the whole-program benchmark (its default: 60 s a run)
#   DOCUMENT_PHOTOS the labelled photographs for page detection and the OFD
#                   export (default:
#                   ../shared/testdata/document-photos beside the clone;
#                   skipped when missing)
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd) || exit 2
results=$build/bench-results
photos=${DOCUMENT_PHOTOS:-$src/../shared/testdata/document-photos}
simcam=$build/testsupport/simcam/with-simulated-camera.sh
mkdir -p "$results"
cmake --install "$build" > /dev/null || exit 2

# The file manager's debug lines go to standard output; these benchmarks write
# their report into a file of its own (Google Benchmark opens it anew,
# truncating it, so it cannot be the report with its header), which is then
# added to the report, and their standard output is dropped.
report_alone="photograph_server saverawjpg multipage_pdf ofd_export"
gbench=(--benchmark_out_format=console)
declare -A commands=(
    [whole_program]="$src/app/bench/whole_program_bench.sh $build"
    [whole_program_photograph]="$src/app/bench/photograph_bench.sh $build"
    [preview]="env QT_QPA_PLATFORM=offscreen $build/app/bench/bench_preview"
    [capture]="$simcam -- $build/camera/bench/capture_bench"
    [capture_oldest_first]="$simcam -- $build/camera/bench/capture_bench_oldest_first"
    [photograph_server]="taskset -c 0 $build/camera/bench/photograph_server_bench ${gbench[*]}"
    [photograph_library]="taskset -c 0 $build/standins/morvimage/bench/morvimage_bench"
    [page_detection]="$build/standins/morvimage/bench/morvimage_detect_bench $photos"
    [saverawjpg]="$build/filemanager/bench/saverawjpg_bench ${gbench[*]}"
    [multipage_pdf]="$build/filemanager/bench/multipagepdf_bench ${gbench[*]}"
    [ofd_export]="env DOCUMENT_PHOTOS=$photos $build/filemanager/bench/ofdexport_bench ${gbench[*]}"
    [thumbnail]="env QT_QPA_PLATFORM=offscreen $build/app/bench/bench_thumbnail"
    [framelock]="env QT_QPA_PLATFORM=offscreen $build/app/bench/bench_framelock"
)
order="whole_program whole_program_photograph preview capture capture_oldest_first photograph_server photograph_library page_detection
       saverawjpg multipage_pdf ofd_export thumbnail framelock"

failed=0
for name in ${BENCH_ONLY:-$order}; do
    command=${commands[$name]:-}
    if [ -z "$command" ]; then
        echo "unknown benchmark $name" >&2
        failed=1
        continue
    fi
    if [ "$name" = page_detection ] && [ ! -d "$photos" ]; then
        echo "$name: skipped, no labelled photographs at $photos"
        continue
    fi
    out=$results/$name.txt
    {
        echo "# $name: $command"
        echo "# commit $(git -C "$src" rev-parse --short HEAD 2> /dev/null || echo unknown)," \
            "$(date -u '+%F %T UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"
    } > "$out"
    echo "$name ..."
    stdout=$out
    report=
    case " $report_alone " in *" $name "*)
        stdout=/dev/null
        report=$results/.$name.report
        rm -f "$report"
        command="$command --benchmark_out=$report"
        ;;
    esac
    # shellcheck disable=SC2086
    if ! $command 2>> "$out" >> "$stdout"; then
        echo "$name failed, see $out" >&2
        failed=1
    fi
    if [ -n "$report" ]; then
        cat "$report" >> "$out" 2> /dev/null
        rm -f "$report"
    fi
    echo "# done $(date -u '+%T UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$out"
done
echo "reports in $results"
exit $failed
