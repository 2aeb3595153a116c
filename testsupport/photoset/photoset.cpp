/*
 * Loads a labelled set of photographs from a folder. corners.json maps each image name to its four
 * labelled corners. Each named file under images/ is read, and its JPEG header gives the photo's
 * size. An optional manifest.json then adds kinds to photos by file name. The first error stops
 * loading and leaves a message in error. QuadJaccard scores a found quadrilateral against a label
 * by how much their convex hulls overlap.
 */
#include "photoset.h"

#include <cjson/cJSON.h>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file also counts as unreadable.
    return !bytes.empty();
}

bool ReadQuad(const cJSON* item, std::vector<cv::Point2f>& quad)
{
    if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != 4)
        return false;
    quad.clear();
    const cJSON* point = nullptr;
    cJSON_ArrayForEach(point, item)
    {
        // On a non-array point these lookups yield null, and the checks below reject it.
        const cJSON* x = cJSON_GetArrayItem(point, 0);
        const cJSON* y = cJSON_GetArrayItem(point, 1);
        if (!cJSON_IsArray(point) || cJSON_GetArraySize(point) != 2 || !cJSON_IsNumber(x) ||
            !cJSON_IsNumber(y))
            return false;
        quad.emplace_back(float(x->valuedouble), float(y->valuedouble));
    }
    return true;
}

bool JpegSize(const std::vector<uint8_t>& jpeg, cv::Size& size)
{
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // Only the header is parsed, so a file with a sound header but damaged data still passes.
    bool ok = tj && tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                                        &colourspace) == 0;
    if (tj)
        tjDestroy(tj);
    // size is set even on failure, to whatever the header parse left, 0x0 when nothing was read.
    size = cv::Size(width, height);
    return ok;
}

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// folder/name parsed; null with a reason when it cannot be read or parsed.
JsonPtr ReadJson(const std::string& folder, const std::string& name, std::string& error)
{
    std::vector<uint8_t> text;
    if (!ReadBytes(folder + "/" + name, text)) {
        error = "cannot read " + folder + "/" + name;
        return JsonPtr(nullptr, cJSON_Delete);
    }
    JsonPtr root(cJSON_ParseWithLength(reinterpret_cast<const char*>(text.data()), text.size()),
                 cJSON_Delete);
    if (!root)
        error = name + " is not JSON";
    return root;
}

// A missing manifest leaves every photograph without kinds; a broken one is
// an error, since the figures per kind would silently be wrong.
bool ReadKinds(const std::string& folder, std::vector<LabelledPhoto>& photos, std::string& error)
{
    std::ifstream probe(folder + "/manifest.json");
    // A manifest that cannot be opened counts as absent, which is not an error.
    if (!probe)
        return true;
    JsonPtr root = ReadJson(folder, "manifest.json", error);
    if (!root)
        return false;
    if (!cJSON_IsArray(root.get())) {
        error = "manifest.json is not a JSON array";
        return false;
    }
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, root.get())
    {
        const cJSON* file = cJSON_GetObjectItemCaseSensitive(entry, "file");
        const cJSON* kinds = cJSON_GetObjectItemCaseSensitive(entry, "kind");
        // Entries without a string file or without a kind are skipped silently.
        if (!cJSON_IsString(file) || !kinds)
            continue;
        if (!cJSON_IsArray(kinds)) {
            error = std::string("kind of ") + file->valuestring + " is not a list";
            return false;
        }
        // Every photo with that name gets the kinds, and a file listed twice gets them twice.
        // Names absent from corners.json match nothing, and kinds that are not strings are
        // skipped.
        for (LabelledPhoto& photo : photos) {
            if (photo.name != file->valuestring)
                continue;
            const cJSON* kind = nullptr;
            cJSON_ArrayForEach(kind, kinds)
            {
                if (cJSON_IsString(kind))
                    photo.kinds.emplace_back(kind->valuestring);
            }
        }
    }
    return true;
}

} // namespace

bool LoadPhotoSet(const std::string& folder, std::vector<LabelledPhoto>& photos, std::string& error)
{
    photos.clear();
    JsonPtr root = ReadJson(folder, "corners.json", error);
    if (!root)
        return false;
    if (!cJSON_IsObject(root.get())) {
        error = "corners.json is not a JSON object";
        return false;
    }
    const cJSON* entry = nullptr;
    // Iterating an object visits its members in file order; entry->string is the member's key,
    // which is the image name.
    cJSON_ArrayForEach(entry, root.get())
    {
        LabelledPhoto photo;
        photo.name = entry->string;
        if (!ReadQuad(entry, photo.corners)) {
            error = "corners of " + photo.name + " are not four points";
            return false;
        }
        if (!ReadBytes(folder + "/images/" + photo.name, photo.jpeg)) {
            error = "cannot read " + folder + "/images/" + photo.name;
            return false;
        }
        if (!JpegSize(photo.jpeg, photo.size)) {
            error = photo.name + " is not a JPEG picture";
            return false;
        }
        photos.push_back(std::move(photo));
    }
    // An empty object is also an error.
    if (photos.empty()) {
        error = "corners.json names no photograph";
        return false;
    }
    return ReadKinds(folder, photos, error);
}

double QuadJaccard(const std::vector<cv::Point2f>& found, const std::vector<cv::Point2f>& label)
{
    // Fewer than three points enclose no area.
    if (found.size() < 3 || label.size() < 3)
        return 0;
    std::vector<cv::Point2f> a, b, common;
    // Convex hulls make point order irrelevant; e.g. corners given as a crossed bow-tie still
    // yield the outer quadrilateral.
    cv::convexHull(found, a);
    cv::convexHull(label, b);
    double areaA = cv::contourArea(a), areaB = cv::contourArea(b);
    if (areaA <= 0 || areaB <= 0)
        return 0;
    double inter = cv::intersectConvexConvex(a, b, common, true);
    // E.g. two unit squares offset by half a side: intersection 0.5, union 1.5, score 1/3.
    return inter / (areaA + areaB - inter);
}
