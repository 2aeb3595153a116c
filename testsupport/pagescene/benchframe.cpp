/*
 * Gives photograph benchmarks a libjpeg-turbo baseline. BenchPageFrame renders and caches one JPEG
 * frame of a tilted page per size. DecodeEncode decodes that frame to B,G,R and re-encodes it into
 * buffers sized once up front. DecodeEncodeBeside times this baseline next to a case, so that
 * Ratio compares the two. BenchFrameSizeArgs registers one case per size in kBenchSizes, and
 * PrepareBenchFrames fills the cache before timing starts.
 */
#include "benchframe.h"
#include "benchsizes.h"
#include "pagescene.h"

#include <turbojpeg.h>

#include <chrono>
#include <map>
#include <utility>

namespace {
using SizeKey = std::pair<int, int>;
} // namespace

DecodeEncodeBuffers::DecodeEncodeBuffers(cv::Size frame)
    : pixels(size_t(frame.width) * frame.height * 3), jpeg(tjBufSize(frame.width, frame.height, TJSAMP_420))
{
}

void DecodeEncode(tjhandle dec, tjhandle enc, const std::vector<uint8_t>& jpeg, cv::Size frame,
                  DecodeEncodeBuffers& buffers)
{
    // Decodes at the given frame size into packed rows (pitch 0).
    tjDecompress2(dec, jpeg.data(), jpeg.size(), buffers.pixels.data(), frame.width, 0, frame.height,
                  TJPF_BGR, 0);
    unsigned char* out = buffers.jpeg.data();
    unsigned long size = buffers.jpeg.size();
    // TJFLAG_NOREALLOC makes the encoder write into buffers.jpeg, whose size is passed in as its
    // capacity, so no call allocates.
    tjCompress2(enc, buffers.pixels.data(), frame.width, 0, frame.height, TJPF_BGR, &out, &size, TJSAMP_420,
                95, TJFLAG_NOREALLOC);
}

const std::vector<cv::Size>& BenchFrameSizes()
{
    static const std::vector<cv::Size> sizes = [] {
        std::vector<cv::Size> all;
        for (const BenchSize& size : kBenchSizes)
            all.emplace_back(size.width, size.height);
        return all;
    }();
    return sizes;
}

const std::vector<uint8_t>& BenchPageFrame(cv::Size frame)
{
    // Entries are never erased, and map nodes do not move, so the references returned stay valid
    // for the whole run.
    static std::map<SizeKey, std::vector<uint8_t>> frames;
    auto found = frames.find({frame.width, frame.height});
    if (found != frames.end())
        return found->second;
    // The page fills most of the frame's height, as on a document camera's
    // stand; the proportions are those of a 2592x1944 frame.
    const float sx = frame.width / 2592.0f;
    const float sy = frame.height / 1944.0f;
    PageScene s;
    s.name = "bench";
    s.frame = frame;
    // E.g. a 1296x972 frame gives sx = sy = 0.5: a 650x850 px page centred at (625,495), turned 7
    // degrees.
    s.page = {1300 * sy, 1700 * sy};
    s.centre = {1250 * sx, 990 * sy};
    s.angle = 7;
    return frames.emplace(SizeKey{frame.width, frame.height}, RenderScene(s).jpeg).first->second;
}

DecodeEncodeBeside::DecodeEncodeBeside(cv::Size frame)
    : m_frame(frame), m_dec(tjInitDecompress()), m_enc(tjInitCompress()), m_buffers(frame)
{
    // Warms the caches and the buffers.
    DecodeEncode(m_dec, m_enc, BenchPageFrame(m_frame), m_frame, m_buffers);
}

DecodeEncodeBeside::~DecodeEncodeBeside()
{
    tjDestroy(m_dec);
    tjDestroy(m_enc);
}

double DecodeEncodeBeside::Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void DecodeEncodeBeside::Run()
{
    const double t0 = Now();
    DecodeEncode(m_dec, m_enc, BenchPageFrame(m_frame), m_frame, m_buffers);
    // Only the baseline's seconds are added here; Time adds the case's seconds.
    m_baselineSeconds += Now() - t0;
}

cv::Size BenchFrameSize(const benchmark::State& state)
{
    // Arguments 0 and 1 are the w and h that BenchFrameSizeArgs registers.
    return {int(state.range(0)), int(state.range(1))};
}

void BM_DecodeEncodeBaseline(benchmark::State& state)
{
    const cv::Size frame = BenchFrameSize(state);
    const std::vector<uint8_t>& jpeg = BenchPageFrame(frame);
    tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
    DecodeEncodeBuffers buffers(frame);
    // The frame, handles and buffers are made before the loop, so only DecodeEncode is timed.
    for (auto _ : state)
        DecodeEncode(dec, enc, jpeg, frame, buffers);
    tjDestroy(dec);
    tjDestroy(enc);
}

void BenchFrameSizeArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"});
    for (const cv::Size& size : BenchFrameSizes())
        b->Args({size.width, size.height});
}

void PrepareBenchFrames()
{
    for (const cv::Size& size : BenchFrameSizes())
        BenchPageFrame(size);
}
