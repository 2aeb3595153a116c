#ifndef MORVIMAGE_TEXTSKEW_H
#define MORVIMAGE_TEXTSKEW_H

#include <opencv2/core.hpp>

namespace morvimage {

// Skew of the text lines in degrees counter-clockwise, in (-90, 90]: the
// angle at which the dark marks line up into the sharpest rows. False when
// there is too little text to tell.
bool TextSkew(const cv::Mat& image, double& degrees);

} // namespace morvimage

#endif
