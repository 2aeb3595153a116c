// Helpers for tests and benchmarks that drive CameraCapture over the
// simulated camera (testsupport/simcam), which the test program is started
// with as a preload.
#pragma once

#include "cameracapture.h"

namespace simcamtest {

// The node the simulated camera serves by default.
const char* DevicePath();
// True when the simulated camera's preload is loaded into this process.
bool Loaded();
// Applies simcam commands; fails the current test when one is refused.
void Command(const char* commands);
long long Query(const char* key);
// List position of width x height in the capture's resolution list, or -1.
int FindResolution(CameraCapture& cap, int width, int height);

} // namespace simcamtest
