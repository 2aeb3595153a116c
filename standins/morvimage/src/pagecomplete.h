#ifndef MORVIMAGE_PAGECOMPLETE_H
#define MORVIMAGE_PAGECOMPLETE_H

#include "pagequad.h"
#include "pagescore.h"

#include <opencv2/core.hpp>

namespace morvimage {

// A region that leaks into the desk, or stops short at a shadow, often gets
// three sides of the page right and the fourth wrong. Slides that side along
// the other two to where a page edge lies under it; false when the quad has
// not exactly one side without an edge, or no place along the way has one.
bool CompleteSide(const cv::Mat& grey, const Quad& quad, const QuadScore& score, Quad& completed);

} // namespace morvimage

#endif
