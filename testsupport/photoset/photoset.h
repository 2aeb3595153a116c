#ifndef SOLVANE_PHOTOSET_H
#define SOLVANE_PHOTOSET_H

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One photograph of a page and the page's corners as labelled by hand:
// clockwise on screen, in pixels of the stored picture.
struct LabelledPhoto
{
    std::string name;
    std::vector<uint8_t> jpeg;
    cv::Size size; // from the JPEG header
    std::vector<cv::Point2f> corners;
    // The hard-case kinds the photograph was chosen for ("a".."e"), from
    // manifest.json where the folder has one; empty for the plain ones.
    std::vector<std::string> kinds;
};

// Reads folder/corners.json ({"name.jpg": [[x, y] x 4], ...}) and each named
// file from folder/images/, in the file's order, with the kinds from
// folder/manifest.json ([{"file": ..., "kind": [...]}, ...]) when it is there. False with a reason when the
// labels or a picture cannot be read, or a picture is no JPEG.
bool LoadPhotoSet(const std::string& folder, std::vector<LabelledPhoto>& photos, std::string& error);

// |found ∩ label| / |found ∪ label| of two quadrilaterals. A found quad that is
// not convex is scored by its convex hull; an empty one scores 0.
double QuadJaccard(const std::vector<cv::Point2f>& found, const std::vector<cv::Point2f>& label);

#endif
