// The paced decode measurement of decode_floor.
#pragma once

#include <vector>

struct PacedOptions
{
    double seconds = 0; // length of the window
    double rate = 0;    // decodes per second, one per camera period
    int burst = 10;     // back-to-back decodes once a second
};

struct PacedResult
{
    std::vector<double> pacedMs; // one full decode per period, each on fresh bytes
    std::vector<double> hotMs;   // the bursts' decodes
    long skippedPeriods = 0;     // periods passed over after a late decode or burst
    int width = 0;
    int height = 0;
};

// Decodes jpeg in full (RGB, as a viewer would) once per period for the whole
// window, timing each decode with the thread's processor clock. Negative on a
// frame libjpeg-turbo cannot decode (a line on stderr).
int MeasurePacedDecodes(const std::vector<unsigned char>& jpeg, const PacedOptions& options,
                        PacedResult& result);
