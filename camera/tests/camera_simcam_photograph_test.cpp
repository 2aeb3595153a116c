// Through the installed library, as the program uses it: a frame of the
// simulated document camera becomes a deskewed, cropped, turned and styled
// JPEG file at 200 dpi; and the image calls' answers with a camera open.
// Runs with the simulated camera and umockdev preloaded.
#include <cjson/cJSON.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pdftools.h"
#include "photographfile.h"
#include "solvane_paths.h"
#include "udevtestbed.h"

using namespace camtest;
using namespace phototest;

namespace {

// Holds the installed library's entry points, looked up by exported name at run time so the test
// calls the same symbols the program does. Each pointer starts as null.
struct Api
{
    void* lib = nullptr;
    int (*Init)() = nullptr;
    int (*UnInit)() = nullptr;
    int (*RegCallBackCameraChange)(void (*)(char*)) = nullptr;
    int (*Open)(int) = nullptr;
    int (*Close)(int) = nullptr;
    char* (*GetResolutionList)(int) = nullptr;
    int (*SetCurResolutionNo)(int, int) = nullptr;
    int (*StartCapture)(int, int (*)(void*, int, int, int)) = nullptr;
    int (*StopCapture)(int) = nullptr;
    int (*SetImageColorStyle)(int) = nullptr;
    int (*SetImageJPGQuality)(int) = nullptr;
    int (*SetAutoCrop)(int) = nullptr;
    int (*SetImageRotateMode)(int) = nullptr;
    int (*YuYv422toRGB24)(unsigned char*, unsigned char*, unsigned, unsigned, unsigned) = nullptr;
    int (*SaveVideoData)(void*, int, int, int, const char*) = nullptr;
    int (*SaveRGB888Image)(char*, int, int, int, const char*) = nullptr;
    int (*ConvertImagetoImage)(const char*, const char*) = nullptr;
    int (*CombineMultiFile)(const char*) = nullptr;
    int (*AddImageFiletoMultiFile)(const char*) = nullptr;

    // Looks the name up in the opened library and casts it to fn's pointer type. Returns false
    // when the symbol is not exported.
    template <typename T> bool Get(T& fn, const char* name)
    {
        fn = reinterpret_cast<T>(dlsym(lib, name));
        return fn != nullptr;
    }
    bool Load()
    {
        // With RTLD_NOW, a library whose symbols cannot be resolved fails here rather than at a
        // later call. The && chain stops at the first missing entry point, and the fixture then
        // asserts with dlerror's message.
        lib = dlopen(SOLVANE_CAMERA_LIBRARY_PATH, RTLD_NOW);
        return lib && Get(Init, "MorvCamera_Init") && Get(UnInit, "MorvCamera_UnInit") &&
               Get(RegCallBackCameraChange, "MorvCamera_RegCallBackCameraChange") &&
               Get(Open, "MorvCamera_Open") && Get(Close, "MorvCamera_Close") &&
               Get(GetResolutionList, "MorvCamera_GetResolutionList") &&
               Get(SetCurResolutionNo, "MorvCamera_SetCurResolutionNo") &&
               Get(StartCapture, "MorvCamera_StartCapture") && Get(StopCapture, "MorvCamera_StopCapture") &&
               Get(SetImageColorStyle, "MorvCamera_SetImageColorStyle") &&
               Get(SetImageJPGQuality, "MorvCamera_SetImageJPGQuality") &&
               Get(SetAutoCrop, "MorvCamera_SetAutoCrop") &&
               Get(SetImageRotateMode, "MorvCamera_SetImageRotateMode") &&
               Get(YuYv422toRGB24, "MorvCamera_YuYv422toRGB24") &&
               Get(SaveVideoData, "MorvCamera_SaveVideoData") &&
               Get(SaveRGB888Image, "MorvCamera_SaveRGB888Image") &&
               Get(ConvertImagetoImage, "MorvCamera_ConvertImagetoImage") &&
               Get(CombineMultiFile, "MorvCamera_CombineMultiFile") &&
               Get(AddImageFiletoMultiFile, "MorvCamera_AddImageFiletoMultiFile");
    }
};

// Filled by OnCameraChange. TearDown clears it so each test starts with no recorded events.
EventRecorder gEvents;
void OnCameraChange(char* json)
{
    gEvents.Record(json);
}

// The last frame, copied as the program's frame receiver does.
std::mutex gFrameLock;
std::condition_variable gFrameArrived;
std::vector<unsigned char> gFrame;
int gWidth = 0, gHeight = 0;

// Frame receiver passed to StartCapture. It copies size bytes and the reported dimensions into the
// globals while holding gFrameLock, then wakes every waiter. It returns 0 to the library.
int OnFrame(void* data, int size, int width, int height)
{
    std::lock_guard<std::mutex> lock(gFrameLock);
    gFrame.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    gWidth = width;
    gHeight = height;
    gFrameArrived.notify_all();
    return 0;
}

// The number of the largest size in a ResSizeJSONStr (widest first).
int LargestResolution(char* json, int& width, int& height)
{
    // Takes ownership of json: the string is parsed, its first entry's res-no, res-w and res-h are
    // read, and then it is released with free. Returns -1 and leaves width and height unchanged
    // when the list has no first entry.
    int number = -1;
    cJSON* list = cJSON_Parse(json);
    cJSON* first = cJSON_GetArrayItem(list, 0);
    if (first) {
        number = cJSON_GetObjectItem(first, "res-no")->valueint;
        width = cJSON_GetObjectItem(first, "res-w")->valueint;
        height = cJSON_GetObjectItem(first, "res-h")->valueint;
    }
    cJSON_Delete(list);
    free(json);
    return number;
}

class SimulatedCameraPhotograph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The camera is added to the udev testbed before Init so the library can find it. The test
        // waits for the first change event before opening camId 0.
        bed_.AddCamera("video0", "/dev/video0");
        ASSERT_TRUE(api_.Load()) << dlerror();
        ASSERT_EQ(0, api_.Init());
        ASSERT_EQ(0, api_.RegCallBackCameraChange(OnCameraChange));
        ASSERT_TRUE(gEvents.WaitFor(1));
        ASSERT_EQ(0, api_.Open(0));
    }
    void TearDown() override
    {
        // Skipped when dlopen gave no library. Close and UnInit run before dlclose because the
        // function pointers point into the library.
        if (api_.lib) {
            api_.Close(0);
            api_.UnInit();
            dlclose(api_.lib);
        }
        gEvents.Clear();
    }

    // One frame at the largest size, the stream stopped again.
    void TakeFrame(std::vector<unsigned char>* frame, int* width, int* height)
    {
        // The same sequence as the first test below: choose the largest size, empty gFrame, start
        // the stream, wait for one frame, then stop. It asserts inside a void helper, so callers
        // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        const int resNo = LargestResolution(api_.GetResolutionList(0), *width, *height);
        ASSERT_GE(resNo, 0);
        ASSERT_EQ(0, api_.SetCurResolutionNo(0, resNo));
        {
            std::unique_lock<std::mutex> lock(gFrameLock);
            // gFrame is emptied before StartCapture so the wait's predicate accepts only a frame
            // from this capture.
            gFrame.clear();
        }
        ASSERT_EQ(0, api_.StartCapture(0, OnFrame));
        {
            std::unique_lock<std::mutex> lock(gFrameLock);
            // Waits up to 20 seconds. The predicate covers spurious wakeups and a notify that
            // arrived before the wait began. The lock is still held during the copy, so OnFrame
            // cannot replace gFrame halfway through.
            ASSERT_TRUE(
                gFrameArrived.wait_for(lock, std::chrono::seconds(20), [] { return !gFrame.empty(); }));
            *frame = gFrame;
        }
        ASSERT_EQ(0, api_.StopCapture(0));
    }

    Testbed bed_;
    Api api_;
};

TEST_F(SimulatedCameraPhotograph, FrameBecomesADeskewedCroppedTurnedGreyJpegAt200Dpi)
{
    int width = 0, height = 0;
    int resNo = LargestResolution(api_.GetResolutionList(0), width, height);
    ASSERT_GE(resNo, 0);
    ASSERT_EQ(0, api_.SetCurResolutionNo(0, resNo));
    {
        std::unique_lock<std::mutex> lock(gFrameLock);
        gFrame.clear();
    }
    ASSERT_EQ(0, api_.StartCapture(0, OnFrame));
    std::vector<unsigned char> frame;
    {
        std::unique_lock<std::mutex> lock(gFrameLock);
        ASSERT_TRUE(gFrameArrived.wait_for(lock, std::chrono::seconds(20), [] { return !gFrame.empty(); }));
        frame = gFrame;
        // The dimensions reported with the frame must be the ones chosen from the resolution list.
        EXPECT_EQ(width, gWidth);
        EXPECT_EQ(height, gHeight);
    }
    ASSERT_EQ(0, api_.StopCapture(0));

    ScratchDir dir;
    // The program's order: quality, crop, rotation, colour, then the save.
    ASSERT_EQ(0, api_.SetImageJPGQuality(90));
    // Crop 0, rotation 2 and style 1 match the "cropped, +90, grey" case of the photograph server
    // test.
    ASSERT_EQ(0, api_.SetAutoCrop(0));
    ASSERT_EQ(0, api_.SetImageRotateMode(2));
    ASSERT_EQ(0, api_.SetImageColorStyle(1));
    std::string path = dir.File(".zideraverudo-preview-0001.jpg");
    ASSERT_EQ(0, api_.SaveVideoData(frame.data(), width, height, 0, path.c_str()));

    Photo p = ReadPhoto(path);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(1, p.density.units);
    EXPECT_EQ(200, p.density.x);
    EXPECT_EQ(200, p.density.y);
    // An upright A4 sheet, cut out and turned by +90 degrees: landscape, with
    // the sheet's proportions, smaller than the frame.
    EXPECT_LT(p.width, width);
    EXPECT_LT(p.height, height);
    EXPECT_GT(p.width, p.height);
    // A4 is 210 by 297 mm, so its landscape ratio is 297 / 210, about 1.414. The tolerance of 0.06
    // accepts about 1.354 to 1.474.
    EXPECT_NEAR(double(p.width) / p.height, 297.0 / 210.0, 0.06);
    // Grey, and nothing of the desk along the border: the cut follows the
    // straightened sheet.
    long border = 0;
    int n = 0;
    bool grey = true;
    // The grey check covers every pixel, so the border loops below can read only the first
    // channel.
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        grey = grey && p.rgb[i] == p.rgb[i + 1] && p.rgb[i] == p.rgb[i + 2];
    }
    // Samples every 5 pixels along rows 4 and height - 5 and columns 4 and width - 5, two samples
    // per step. A mean above 170 means the border is light sheet.
    for (int x = 4; x < p.width - 4; x += 5) {
        border += p.rgb[(size_t(4) * p.width + x) * 3] + p.rgb[(size_t(p.height - 5) * p.width + x) * 3];
        n += 2;
    }
    for (int y = 4; y < p.height - 4; y += 5) {
        border += p.rgb[(size_t(y) * p.width + 4) * 3] + p.rgb[(size_t(y) * p.width + p.width - 5) * 3];
        n += 2;
    }
    EXPECT_TRUE(grey);
    EXPECT_GT(border / n, 170);
}

TEST_F(SimulatedCameraPhotograph, PhotographsBecomeOneMultiPageDocument)
{
    int width = 0, height = 0;
    std::vector<unsigned char> frame;
    ASSERT_NO_FATAL_FAILURE(TakeFrame(&frame, &width, &height));

    // Three photographs of the frame: cut and upright, cut and turned, whole.
    ScratchDir dir;
    // One quality for all three photographs; crop and rotation change for each one.
    ASSERT_EQ(0, api_.SetImageJPGQuality(85));
    const struct
    {
        int crop, rotate;
    } settings[] = {{0, 0}, {0, 1}, {-1, 0}};
    std::vector<std::string> photos;
    for (const auto& s : settings) {
        ASSERT_EQ(0, api_.SetAutoCrop(s.crop));
        ASSERT_EQ(0, api_.SetImageRotateMode(s.rotate));
        // The names photo0, photo1 and photo2 come from the count before push_back. Each
        // photograph is queued right after it is saved, so the queue order matches the settings
        // order.
        photos.push_back(dir.File("photo" + std::to_string(photos.size()) + ".jpg"));
        ASSERT_EQ(0, api_.SaveVideoData(frame.data(), width, height, 0, photos.back().c_str()));
        ASSERT_EQ(0, api_.AddImageFiletoMultiFile(photos.back().c_str()));
    }
    std::string pdf = dir.File("document.pdf");
    ASSERT_EQ(0, api_.CombineMultiFile(pdf.c_str()));

    // Checked by tools that are not ours: a sound file, the pages in the order
    // queued, each sized from its photograph at 200 dpi, carrying it unchanged.
    EXPECT_TRUE(pdftools::QpdfCheck(pdf));
    // Pages and extracted images are compared index by index, so page i must hold photograph i.
    std::vector<pdftools::PageSize> sizes = pdftools::PageSizes(pdf);
    ASSERT_EQ(photos.size(), sizes.size());
    std::vector<std::string> images = pdftools::ExtractImages(pdf, dir.File(""));
    ASSERT_EQ(photos.size(), images.size());
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i]);
        Photo p = ReadPhoto(photos[i]);
        ASSERT_TRUE(p.ok);
        // About 72.69 points per inch across and 72.49 down, at 200 dpi.
        EXPECT_NEAR(p.width / 200.0 * 72.692, sizes[i].width, 0.05);
        EXPECT_NEAR(p.height / 200.0 * 72.488, sizes[i].height, 0.05);
        EXPECT_EQ(ReadAll(photos[i]), ReadAll(images[i]));
    }
    // The first page, rendered, shows the first photograph.
    std::string render = dir.File("render");
    // pdftoppm renders only page 1, at 36 dpi. With -singlefile it writes render.ppm with no
    // page-number suffix.
    pdftools::Run("pdftoppm -f 1 -l 1 -r 36 -singlefile '" + pdf + "' '" + render + "'");
    std::string ppm = ReadAll(render + ".ppm");
    int pw = 0, ph = 0, maxval = 0, header = 0;
    // %n stores the offset just after maxval. One whitespace byte follows before the pixels, hence
    // header + 1. The size check assumes one byte per sample, which holds for a maxval below 256.
    ASSERT_EQ(3, sscanf(ppm.c_str(), "P6 %d %d %d%n", &pw, &ph, &maxval, &header));
    ASSERT_EQ(size_t(header + 1) + size_t(pw) * ph * 3, ppm.size());
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(ppm.data()) + header + 1;
    Photo first = ReadPhoto(photos[0]);
    // At 36 dpi, a photograph w pixels wide renders about w * 36 / 200 pixels wide; for example,
    // 1000 gives 180, within 3.
    EXPECT_NEAR(first.width * 36.0 / 200.0, pw, 3);
    long difference = 0, samples = 0;
    for (int y = 0; y < ph; y += 4) {
        for (int x = 0; x < pw; x += 4) {
            // Every 4th rendered pixel is mapped to a photograph pixel by integer scaling, and
            // only the first channel is compared. A mean absolute difference under 24 out of 255
            // allows for the rendering's down-scaling.
            size_t sx = size_t(x) * first.width / pw, sy = size_t(y) * first.height / ph;
            difference +=
                std::abs(int(pixels[(size_t(y) * pw + x) * 3]) - int(first.rgb[(sy * first.width + sx) * 3]));
            ++samples;
        }
    }
    EXPECT_LT(difference / samples, 24);
}

// Photographs taken before the camera went away can still be exported: the
// file conversions work with no camera open, at the quality last set, while
// the photograph settings still need a camera.
TEST_F(SimulatedCameraPhotograph, ConversionsWorkAfterTheCameraIsClosed)
{
    int width = 0, height = 0;
    std::vector<unsigned char> frame;
    ASSERT_NO_FATAL_FAILURE(TakeFrame(&frame, &width, &height));
    ScratchDir dir;
    ASSERT_EQ(0, api_.SetImageJPGQuality(95));
    const std::string photo = dir.File("photo.jpg");
    ASSERT_EQ(0, api_.SaveVideoData(frame.data(), width, height, 0, photo.c_str()));
    // The quality is set to 30 while the camera is still open, so that value is the one in force
    // after Close.
    ASSERT_EQ(0, api_.SetImageJPGQuality(30));
    ASSERT_EQ(0, api_.Close(0));

    // With no camera open, both the setting and the save answer -14, and the refused save writes
    // nothing.
    EXPECT_EQ(-14, api_.SetImageJPGQuality(95));
    EXPECT_EQ(-14, api_.SaveVideoData(frame.data(), width, height, 0, dir.File("late.jpg").c_str()));
    EXPECT_FALSE(Exists(dir.File("late.jpg")));

    const std::string copy = dir.File("copy.jpg");
    EXPECT_EQ(0, api_.ConvertImagetoImage(photo.c_str(), copy.c_str()));
    const Photo original = ReadPhoto(photo);
    const Photo converted = ReadPhoto(copy);
    ASSERT_TRUE(original.ok && converted.ok);
    EXPECT_EQ(original.width, converted.width);
    // Re-encoded at the quality set last (30), not the photograph's 95 that
    // was refused above: much smaller.
    EXPECT_LT(ReadAll(copy).size() * 2, ReadAll(photo).size());

    // Queueing and combining also work with the camera closed. QpdfCheck and the two page sizes
    // confirm the document.
    ASSERT_EQ(0, api_.AddImageFiletoMultiFile(photo.c_str()));
    ASSERT_EQ(0, api_.AddImageFiletoMultiFile(copy.c_str()));
    const std::string pdf = dir.File("document.pdf");
    ASSERT_EQ(0, api_.CombineMultiFile(pdf.c_str()));
    EXPECT_TRUE(pdftools::QpdfCheck(pdf));
    EXPECT_EQ(2u, pdftools::PageSizes(pdf).size());
}

TEST_F(SimulatedCameraPhotograph, ImageCallsRefuseOutOfRangeArguments)
{
    // Each call runs once, in the order listed, as the array is built, with camera 0 open from
    // SetUp. The loop only checks that every answer was -1.
    const struct
    {
        const char* name;
        int ret;
    } refused[] = {
        {"quality 9", api_.SetImageJPGQuality(9)},
        {"quality 101", api_.SetImageJPGQuality(101)},
        {"crop -2", api_.SetAutoCrop(-2)},
        {"crop 2", api_.SetAutoCrop(2)},
        {"colour 3", api_.SetImageColorStyle(3)},
        {"colour -1", api_.SetImageColorStyle(-1)},
        {"rotation -1", api_.SetImageRotateMode(-1)},
        {"rotation 4", api_.SetImageRotateMode(4)},
        {"save without path", api_.SaveVideoData(nullptr, 640, 480, 0, nullptr)},
        {"raw save without path", api_.SaveRGB888Image(nullptr, 2, 2, 0x31, nullptr)},
        {"convert missing source", api_.ConvertImagetoImage("/nonexistent/a.jpg", "/tmp/b.jpg")},
        {"convert null", api_.ConvertImagetoImage(nullptr, "/tmp/b.jpg")},
        {"queue missing file", api_.AddImageFiletoMultiFile("/nonexistent/a.jpg")},
        {"combine empty queue", api_.CombineMultiFile("/tmp/doc.pdf")},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(-1, r.ret) << r.name;
    }
    unsigned char yuyv[4] = {255, 128, 255, 128};
    unsigned char rgb[6] = {};
    // Two pixels in one row need 2 * 1 * 3 = 6 destination bytes, so a size of 5 is refused and 6
    // is accepted.
    EXPECT_EQ(-1, api_.YuYv422toRGB24(yuyv, rgb, 5, 2, 1)) << "destination one byte short";
    EXPECT_EQ(0, api_.YuYv422toRGB24(yuyv, rgb, 6, 2, 1));
    EXPECT_EQ(219, rgb[5]);
    // 10 and 100 are the two ends of the accepted quality range; 9 and 101 were refused above.
    for (int ok : {10, 100}) {
        EXPECT_EQ(0, api_.SetImageJPGQuality(ok));
    }
    // A frame that is no JPEG stream is refused before anything is written.
    ScratchDir dir;
    std::vector<unsigned char> garbage(1024, 0x33);
    EXPECT_EQ(-1, api_.SaveVideoData(garbage.data(), 640, 480, 0, dir.File("x.jpg").c_str()));
    EXPECT_FALSE(Exists(dir.File("x.jpg")));
}

} // namespace
