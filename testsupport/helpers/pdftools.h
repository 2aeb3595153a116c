// Looks at a PDF file with tools that are not ours: qpdf and poppler's
// pdfinfo and pdfimages.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdftools {

struct PageSize
{
    double width = 0;
    double height = 0;
};

// Standard output of a shell command (the paths in it are the tests' own
// scratch paths) and its exit status.
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// True when qpdf finds no fault in the file.
inline bool QpdfCheck(const std::string& path)
{
    int status = -1;
    Run("qpdf --check " + Quoted(path) + " >/dev/null 2>&1", &status);
    return status == 0;
}

// Page sizes in points as pdfinfo reports them, in page order.
inline std::vector<PageSize> PageSizes(const std::string& path)
{
    std::vector<PageSize> sizes;
    std::string out = Run("pdfinfo -f 1 -l 100000 " + Quoted(path) + " 2>/dev/null");
    size_t pos = 0;
    while ((pos = out.find("size:", pos)) != std::string::npos) {
        PageSize size;
        if (sscanf(out.c_str() + pos, "size: %lf x %lf", &size.width, &size.height) == 2)
            sizes.push_back(size);
        pos += 5;
    }
    return sizes;
}

// One row of "pdfimages -list": page number, pixel size and encoding
// ("jpeg" for embedded JPEG data, "image" for compressed pixels).
struct ImageRow
{
    int page = 0;
    int width = 0;
    int height = 0;
    std::string color;
    std::string encoding;
};

inline std::vector<ImageRow> Images(const std::string& path)
{
    std::vector<ImageRow> rows;
    std::string out = Run("pdfimages -list " + Quoted(path) + " 2>/dev/null");
    size_t line = out.find('\n', out.find('\n') + 1); // past the two header lines
    while (line != std::string::npos && line + 1 < out.size()) {
        ImageRow row;
        char type[32], color[32], encoding[32];
        int number, components, bits;
        if (sscanf(out.c_str() + line + 1, "%d %d %31s %d %d %31s %d %d %31s", &row.page, &number, type,
                   &row.width, &row.height, color, &components, &bits, encoding) == 9) {
            row.color = color;
            row.encoding = encoding;
            rows.push_back(row);
        }
        line = out.find('\n', line + 1);
    }
    return rows;
}

// Extracts every image with "pdfimages -j" (JPEG data as it is stored, other
// images as PNG) into a new folder under folder; the extracted files in page order.
inline std::vector<std::string> ExtractImages(const std::string& path, const std::string& folder)
{
    std::string pattern = folder + "/images-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return {};
    std::string prefix = pattern + "/image";
    Run("pdfimages -j -png " + Quoted(path) + " " + Quoted(prefix));
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        char suffix[16];
        snprintf(suffix, sizeof(suffix), "-%03d", i);
        std::string jpg = prefix + suffix + ".jpg";
        std::string png = prefix + suffix + ".png";
        if (FILE* f = fopen(jpg.c_str(), "rb")) {
            fclose(f);
            files.push_back(jpg);
        } else if (FILE* g = fopen(png.c_str(), "rb")) {
            fclose(g);
            files.push_back(png);
        } else {
            break;
        }
    }
    return files;
}

} // namespace pdftools
