#ifndef MORVIMAGE_PAGECANDIDATES_H
#define MORVIMAGE_PAGECANDIDATES_H

#include "pagequad.h"

#include <opencv2/core.hpp>

#include <vector>

namespace morvimage {

// Places where a page may lie, each found a different way, since no single
// way holds on every desk; ScoreQuad chooses among them.
struct Candidates
{
    double minArea; // pixels of the searched copy
    std::vector<Quad> quads;

    // The outlines that image edges draw (the page's border is a closed line
    // of edges where the desk is plain). `edges` is a Canny edge map.
    void FromEdges(const cv::Mat& edges);
    // Four straight edge lines (or the frame's edges) that close a
    // four-sided shape: the page where its outline runs into other edges.
    void FromLines(const cv::Mat& edges);
    // Regions lighter, and darker, than a sweep of grey levels: the page is
    // one of them where one threshold splits it off the desk.
    void FromLevels(const cv::Mat& smoothGrey);
    // The region of little colour: paper on a coloured desk (wood, tiles,
    // carpet).
    void FromColourlessness(const cv::Mat& bgr, const cv::Mat& grey);
    // The page as the side of one split of the picture that the frame does
    // not mostly show, after taking uneven light away.
    void FromLightSplit(const cv::Mat& smoothGrey);

private:
    void FromMask(const cv::Mat& mask, int mode, size_t keep);
    void Add(const Quad& quad);
};

} // namespace morvimage

#endif
