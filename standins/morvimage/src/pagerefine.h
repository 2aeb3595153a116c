#ifndef MORVIMAGE_PAGEREFINE_H
#define MORVIMAGE_PAGEREFINE_H

#include "pagequad.h"

#include <opencv2/core.hpp>

namespace morvimage {

// Moves every side that is not on the frame onto the page edge nearby and
// takes the corners where the new sides meet; keeps the quad as it was when
// that does not give a sound one. `grey` is CV_32F; polarity +1 for a page
// lighter than the desk; `reach` how far (pixels) a side may move.
void RefineQuad(const cv::Mat& grey, const bool onFrame[4], int polarity, float reach, Quad& quad);

} // namespace morvimage

#endif
