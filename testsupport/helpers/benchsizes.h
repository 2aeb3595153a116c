// The camera frame sizes the benchmarks compare: from a 720p camera up to a
// five-megapixel one.
#pragma once

struct BenchSize
{
    int width;
    int height;
};

inline constexpr BenchSize kBenchSizes[] = {{1280, 720}, {1920, 1080}, {2592, 1944}};
