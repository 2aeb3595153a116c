// Reads back a photograph file: size, pixels and the JFIF density.
#pragma once

#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jpegprobe.h"

namespace phototest {

// Decoded photograph; ok is true only when the header and the full decode both succeeded, so width
// and height may be set while ok is false.
struct Photo
{
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // R, G, B
    jpegprobe::Density density;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An unreadable or empty file gives a default Photo with no density read; otherwise the density
// comes from the raw bytes even when decoding fails.
inline Photo ReadPhoto(const std::string& path)
{
    Photo p;
    std::string bytes = ReadAll(path);
    if (bytes.empty())
        return p;
    tjhandle tj = tjInitDecompress();
    int subsamp = 0, colorspace = 0;
    auto* data = reinterpret_cast<unsigned char*>(&bytes[0]);
    if (tjDecompressHeader3(tj, data, bytes.size(), &p.width, &p.height, &subsamp, &colorspace) == 0) {
        p.rgb.resize(size_t(p.width) * p.height * 3);
        // A pitch of 0 lets turbojpeg use width × 3 bytes per row, matching the buffer sized
        // above.
        p.ok = tjDecompress2(tj, data, bytes.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(tj);
    p.density = jpegprobe::DensityOf(bytes);
    return p;
}

// A scratch folder, removed with what is in it.
class ScratchDir
{
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/camera-photo-XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl in place; when it fails, File yields paths under a
        // folder that does not exist.
        path_ = mkdtemp(tmpl) ? tmpl : "/nonexistent";
    }
    ~ScratchDir()
    {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace phototest
