// One MJPG frame taken from a V4L2 camera node, for decode_floor.
#pragma once

#include <vector>

// Sets the node to MJPG WIDTHxHEIGHT, streams until one frame arrives (at most
// 5 s) and copies it into frame. 0 on success; on failure a line on stderr and
// a negative result.
int GrabMjpgFrame(const char* node, int width, int height, std::vector<unsigned char>& frame);
