#ifndef TESTSUPPORT_PAGESCENE_BENCHFRAME_H
#define TESTSUPPORT_PAGESCENE_BENCHFRAME_H

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

// kBenchSizes as OpenCV sizes.
const std::vector<cv::Size>& BenchFrameSizes();

// A tilted page on a desk, framed alike at every size, as a camera frame
// (JPEG); made once per size.
const std::vector<uint8_t>& BenchPageFrame(cv::Size frame);

// The memory of DecodeEncode, kept from one call to the next (as the
// program keeps its photograph's): the B,G,R pixels and the encoded bytes.
struct DecodeEncodeBuffers
{
    explicit DecodeEncodeBuffers(cv::Size frame);
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> jpeg;
};

// One bare libjpeg-turbo decode of a colour frame into B,G,R pixels and a
// quality-95, 4:2:0 encode of them into kept memory: what a photograph costs
// at the least.
void DecodeEncode(tjhandle dec, tjhandle enc, const std::vector<uint8_t>& jpeg, cv::Size frame,
                  DecodeEncodeBuffers& buffers);

// The baseline of a photograph case, timed beside it: call Run after each
// iteration of the case (outside its timing, see Time), so that the case and
// its baseline see the same machine; Ratio is the case's seconds over the
// baseline's.
class DecodeEncodeBeside
{
public:
    explicit DecodeEncodeBeside(cv::Size frame);
    ~DecodeEncodeBeside();
    DecodeEncodeBeside(const DecodeEncodeBeside&) = delete;
    DecodeEncodeBeside& operator=(const DecodeEncodeBeside&) = delete;

    // Times one iteration of the case (body), then one baseline with the
    // benchmark's timing paused.
    template <typename Body> void Time(benchmark::State& state, Body body)
    {
        const auto t0 = Now();
        body();
        m_caseSeconds += Now() - t0;
        state.PauseTiming();
        Run();
        state.ResumeTiming();
    }
    double Ratio() const { return m_baselineSeconds > 0 ? m_caseSeconds / m_baselineSeconds : 0; }

private:
    static double Now();
    void Run();

    cv::Size m_frame;
    tjhandle m_dec;
    tjhandle m_enc;
    DecodeEncodeBuffers m_buffers;
    double m_caseSeconds = 0;
    double m_baselineSeconds = 0;
};

// The frame size of a case whose first two arguments are width and height.
cv::Size BenchFrameSize(const benchmark::State& state);

// The baseline of the photograph benchmarks: DecodeEncode of BenchPageFrame,
// one case per frame size (register with BenchFrameSizeArgs).
void BM_DecodeEncodeBaseline(benchmark::State& state);
void BenchFrameSizeArgs(benchmark::internal::Benchmark* b);

// Renders the frames, before any timing starts.
void PrepareBenchFrames();

#endif
