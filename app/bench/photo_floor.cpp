// The floor of the whole-program photograph benchmark: one libjpeg-turbo
// decode of the camera's frame into B,G,R pixels and one quality-95, 4:2:0
// encode of them, in memory, the least any photograph of that frame costs.
//
//   photo_floor FILE [REPEAT]
// decodes and encodes FILE REPEAT (3) times with the same buffers after one
// warm-up and prints the medians: cpu_ms=<thread processor time>
// wall_ms=<elapsed> size=<W>x<H>. A file that does not decode stops it with a
// message and status 1.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

double Ms(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FILE [REPEAT]\n", argv[0]);
        return 2;
    }
    const int repeat = argc == 3 ? atoi(argv[2]) : 3;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tjhandle dec = tjInitDecompress();
    tjhandle enc = tjInitCompress();
    int w = 0, h = 0, sub = 0, space = 0;
    if (repeat < 1 || jpeg.empty() ||
        tjDecompressHeader3(dec, jpeg.data(), jpeg.size(), &w, &h, &sub, &space) != 0) {
        fprintf(stderr, "%s: %s is not a JPEG frame\n", argv[0], argv[1]);
        return 1;
    }
    std::vector<unsigned char> pixels(size_t(w) * h * 3);
    std::vector<unsigned char> out(tjBufSize(w, h, TJSAMP_420));
    std::vector<double> cpu, wall;
    for (int i = 0; i <= repeat; ++i) {
        const double c0 = Ms(CLOCK_THREAD_CPUTIME_ID), w0 = Ms(CLOCK_MONOTONIC);
        unsigned char* dst = out.data();
        unsigned long size = out.size();
        if (tjDecompress2(dec, jpeg.data(), jpeg.size(), pixels.data(), w, 0, h, TJPF_BGR, 0) != 0 ||
            tjCompress2(enc, pixels.data(), w, 0, h, TJPF_BGR, &dst, &size, TJSAMP_420, 95,
                        TJFLAG_NOREALLOC) != 0) {
            fprintf(stderr, "%s: %s\n", argv[0], tjGetErrorStr());
            return 1;
        }
        if (i > 0) { // the first warms the caches and the buffers
            cpu.push_back(Ms(CLOCK_THREAD_CPUTIME_ID) - c0);
            wall.push_back(Ms(CLOCK_MONOTONIC) - w0);
        }
    }
    printf("cpu_ms=%.3f wall_ms=%.3f size=%dx%d\n", Median(cpu), Median(wall), w, h);
    tjDestroy(dec);
    tjDestroy(enc);
    return 0;
}
