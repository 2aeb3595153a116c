// The first photograph of a fresh process: SaveVideoData on a frame of a page
// on a desk, timed as the first call of a new process (the bench starts
// itself again as a child for each iteration), with and without the stream's
// rehearsal photograph before it (`PhotographRehearsal`, run in the child
// ahead of the timing as the library runs it when a stream starts). The time
// is the child's first photograph; "second_ms" its next one, "faults" the
// fresh pages the first touched, and "x_floor" the first over a warm bare
// libjpeg-turbo decode + encode of the same frame timed in this process right
// after each child.
//   taskset -c 6,7 first_photograph_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchframe.h"
#include "cimageprocessserver.h"
#include "photographrehearsal.h"

namespace {

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long MinorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// In the child: FILE W H CROP REHEARSE; prints "first_ms second_ms faults".
int Child(char** argv)
{
    std::ifstream in(argv[0], std::ios::binary);
    std::vector<unsigned char> frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int width = atoi(argv[1]), height = atoi(argv[2]), crop = atoi(argv[3]);
    const std::string path = std::string(argv[0]) + ".out.jpg";
    // The library's debug lines go nowhere; the result goes to the parent.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    if (atoi(argv[4]) != 0 && !PhotographRehearsal::Rehearse(width, height)) {
        return 1;
    }
    CImageProcessServer server;
    server.SetAutoCrop(crop);
    double ms[2];
    long faults = 0;
    for (double& m : ms) {
        const long f0 = MinorFaults();
        const double t0 = Seconds();
        if (server.SaveVideoData(frame.data(), width, height, 0, path.c_str()) != 0) {
            return 1;
        }
        m = (Seconds() - t0) * 1e3;
        if (&m == ms) {
            faults = MinorFaults() - f0;
        }
    }
    unlink(path.c_str());
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    printf("%.3f %.3f %ld\n", ms[0], ms[1], faults);
    return 0;
}

// Arguments: frame width and height, crop (-1 off, 0 automatic), rehearsal
// (0 none, 1 before the photograph).
void BM_FirstPhotograph(benchmark::State& state)
{
    const cv::Size size = BenchFrameSize(state);
    const std::vector<uint8_t>& jpeg = BenchPageFrame(size);
    const std::string file = "/tmp/first-photograph-bench-" + std::to_string(getpid()) + ".jpg";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --child " + file + " " +
                                std::to_string(size.width) + " " + std::to_string(size.height) + " " +
                                std::to_string(state.range(2)) + " " + std::to_string(state.range(3));
    tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
    DecodeEncodeBuffers buffers(size);
    DecodeEncode(dec, enc, jpeg, size, buffers);
    double first = 0, second = 0, faults = 0, floor = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double f = 0, s = 0;
        long n = 0;
        const bool read = child && fscanf(child, "%lf %lf %ld", &f, &s, &n) == 3;
        if (child) {
            pclose(child);
        }
        if (!read) {
            state.SkipWithError("the child photograph failed");
            break;
        }
        state.SetIterationTime(f / 1e3);
        first += f;
        second += s;
        faults += double(n);
        const double t0 = Seconds();
        DecodeEncode(dec, enc, jpeg, size, buffers);
        floor += (Seconds() - t0) * 1e3;
    }
    tjDestroy(dec);
    tjDestroy(enc);
    unlink(file.c_str());
    const double k = double(state.iterations());
    if (k > 0) {
        state.counters["second_ms"] = second / k;
        state.counters["faults"] = faults / k;
        state.counters["floor_ms"] = floor / k;
        state.counters["x_floor"] = floor > 0 ? first / floor : 0;
        state.counters["second_x_floor"] = floor > 0 ? second / floor : 0;
    }
}
BENCHMARK(BM_FirstPhotograph)
    ->ArgNames({"w", "h", "crop", "rehearsed"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const cv::Size size : {cv::Size(2592, 1944), cv::Size(3264, 2448)}) {
            for (int crop : {-1, 0}) {
                for (int rehearsed : {0, 1}) {
                    b->Args({size.width, size.height, crop, rehearsed});
                }
            }
        }
    })
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && strcmp(argv[1], "--child") == 0) {
        return Child(argv + 2);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
