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

// One bare libjpeg-turbo decode of a colour frame into BGR pixels (sized
// width*height*3) and a quality-95 encode of them: what a photograph costs at
// the least.
void DecodeEncode(tjhandle dec, tjhandle enc, const std::vector<uint8_t>& jpeg, cv::Size frame,
                  std::vector<unsigned char>& pixels);

// Seconds of one DecodeEncode of BenchPageFrame(frame), the mean of ten;
// measured once per size.
double DecodeEncodeSeconds(cv::Size frame);

// The frame size of a case whose first two arguments are width and height.
cv::Size BenchFrameSize(const benchmark::State& state);

// The baseline of the photograph benchmarks: DecodeEncode of BenchPageFrame,
// one case per frame size (register with BenchFrameSizeArgs).
void BM_DecodeEncodeBaseline(benchmark::State& state);
void BenchFrameSizeArgs(benchmark::internal::Benchmark* b);

// Renders the frames and measures their baselines, before any timing starts.
void PrepareBenchFrames();

#endif
