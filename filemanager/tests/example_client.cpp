// A client of the installed library that uses it the way the camera library
// does: one facade per operation on the stack, 200 x 200 dpi and the stored
// JPEG quality set on each, then one operation.
#include "jpegprobe.h"
#include "morvfilemanager.h"
#include "pdftools.h"
#include "solvane_paths.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

using testfs::ScratchDir;

namespace {

const int kQuality = 85;

int SavePhoto(const std::vector<uint8_t>& pixels, int width, int height, int imageType,
              const std::string& path)
{
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    files.MorvFile_SetCompression(kQuality);
    return files.SaveRGB888Image((char*)pixels.data(), width, height, imageType, path.c_str());
}

int Convert(const std::string& src, const std::string& dst)
{
    MorvFileManager files;
    files.MorvFile_SetResolution(200, 200);
    files.MorvFile_SetCompression(kQuality);
    return files.ConvertImagetoImage(src.c_str(), dst.c_str());
}

int Document(const std::vector<std::string>& pages, const std::string& dst, int* queued)
{
    MorvFileManager files;
    *queued = 0;
    for (const std::string& page : pages) {
        if (files.AddImageFiletoMultiFile(page.c_str()) == 0)
            ++*queued;
    }
    files.MorvFile_SetResolution(200, 200);
    files.MorvFile_SetCompression(kQuality);
    return files.CombineMultiFile(dst.c_str());
}

std::vector<uint8_t> Page(int width, int height)
{
    std::vector<uint8_t> bgr((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgr[((size_t)y * width + x) * 3];
            p[0] = (uint8_t)x;
            p[1] = (uint8_t)y;
            p[2] = (uint8_t)(x ^ y);
        }
    return bgr;
}

} // namespace

TEST(ExampleClient, LoadsTheInstalledLibrary)
{
    Dl_info info;
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&MorvFileManager::supportedImageFormats), &info));
    EXPECT_EQ(std::string(SOLVANE_FILE_LIBRARY_DIR) + "/libMorvFileManager.so", info.dli_fname);
}

TEST(ExampleClient, PhotographConvertAndDocument)
{
    ScratchDir dir;
    std::vector<uint8_t> page = Page(320, 240);
    std::string photo = dir / ".zideraverudo-preview-0001.jpg";
    ASSERT_EQ(0, SavePhoto(page, 320, 240, 0x31, photo));
    std::string jpeg = testfs::readFile(photo);
    EXPECT_EQ(kQuality, jpegprobe::QualityOf(jpeg));
    EXPECT_EQ(200, jpegprobe::DensityOf(jpeg).x);

    // Export as JPG and BMP.
    EXPECT_EQ(0, Convert(photo, dir / "0001.jpg"));
    EXPECT_EQ(0, Convert(photo, dir / "0002.bmp"));
    EXPECT_TRUE(testfs::exists(dir / "0001.jpg"));
    EXPECT_EQ("BM", testfs::readFile(dir / "0002.bmp").substr(0, 2));

    // The codes reach the caller unchanged.
    EXPECT_EQ(MORVFILE_ERR_READ, Convert(dir / "missing.jpg", dir / "0003.jpg"));
    EXPECT_EQ(MORVFILE_ERR_NO_WRITER, Convert(photo, dir / "0003.tiff"));
    EXPECT_EQ(MORVFILE_ERR_IMAGE, SavePhoto(page, 320, 240, 0x21, dir / "bad.jpg"));

    // A photograph as a one-page PDF, and a multi-page document of every
    // queued photograph, the first queued on page 1.
    EXPECT_EQ(0, Convert(photo, dir / "0004.pdf"));
    EXPECT_TRUE(pdftools::QpdfCheck(dir / "0004.pdf"));
    int queued = 0;
    ASSERT_EQ(0, Document({photo, dir / "0001.jpg"}, dir / "0005.pdf", &queued));
    EXPECT_EQ(2, queued);
    EXPECT_TRUE(pdftools::QpdfCheck(dir / "0005.pdf"));
    std::vector<std::string> images = pdftools::ExtractImages(dir / "0005.pdf", dir.path());
    ASSERT_EQ(2u, images.size());
    EXPECT_EQ(jpeg, testfs::readFile(images[0])) << "the photograph goes in unchanged";

    // A document that cannot be made is reported: its pages are missing.
    EXPECT_EQ(MORVFILE_ERR_READ, Document({dir / "gone.jpg"}, dir / "0006.pdf", &queued));
    EXPECT_FALSE(testfs::exists(dir / "0006.pdf"));
}
