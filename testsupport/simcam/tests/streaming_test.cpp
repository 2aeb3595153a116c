// A capture client's whole sequence against the simulated camera: what it
// enumerates, the format the driver settles on, and the frames it streams.
#include "simcam.h"
#include "v4l2client.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Short names for the two formats the simulated camera offers.
constexpr uint32_t kMjpg = V4L2_PIX_FMT_MJPEG;
constexpr uint32_t kYuyv = V4L2_PIX_FMT_YUYV;

// Each test starts after a reset with /dev/video0 already open in cam, so the device starts from
// its default settings.
class SimcamStreaming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(simcam_ctl("reset"), 0) << "libsimcam.so is not preloaded";
        ASSERT_TRUE(cam.open("/dev/video0")) << strerror(errno);
    }
    void TearDown() override
    {
        cam.close();
        simcam_ctl("reset");
    }
    V4l2Client cam;
};

// Asks ENUM_FMT for index 0, 1, ... until it fails, and for each format asks ENUM_FRAMESIZES the
// same way; the result keeps the formats and sizes in driver order. Every size must be discrete.
std::vector<std::pair<uint32_t, std::vector<std::pair<int, int>>>> enumerate(V4l2Client& cam)
{
    std::vector<std::pair<uint32_t, std::vector<std::pair<int, int>>>> out;
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc f{};
        f.index = i;
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (cam.ioctl(VIDIOC_ENUM_FMT, &f) != 0)
            break;
        std::vector<std::pair<int, int>> sizes;
        for (uint32_t k = 0;; ++k) {
            v4l2_frmsizeenum s{};
            s.index = k;
            s.pixel_format = f.pixelformat;
            if (cam.ioctl(VIDIOC_ENUM_FRAMESIZES, &s) != 0)
                break;
            // A non-fatal check, so enumeration goes on past a size that is not discrete.
            EXPECT_EQ(s.type, uint32_t(V4L2_FRMSIZE_TYPE_DISCRETE));
            sizes.emplace_back(int(s.discrete.width), int(s.discrete.height));
        }
        out.emplace_back(f.pixelformat, sizes);
    }
    return out;
}

TEST_F(SimcamStreaming, AnnouncesCaptureCameraWithMjpgAfterAnotherFormat)
{
    v4l2_capability cap{};
    ASSERT_EQ(cam.ioctl(VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE);
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_STREAMING);
    EXPECT_TRUE(cap.device_caps & V4L2_CAP_VIDEO_CAPTURE);

    auto formats = enumerate(cam);
    // Exactly two formats, YUYV first and MJPG second, as the test name says.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].first, kYuyv);
    EXPECT_EQ(formats[1].first, kMjpg);
    std::vector<std::pair<int, int>> mjpg = {{640, 480}, {1280, 720}, {1920, 1080}, {2592, 1944}};
    EXPECT_EQ(formats[1].second, mjpg);
    // One size is offered by both formats.
    EXPECT_NE(std::find(formats[0].second.begin(), formats[0].second.end(), std::make_pair(1280, 720)),
              formats[0].second.end());

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(cam.ioctl(VIDIOC_G_PARM, &parm), 0);
    EXPECT_TRUE(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME);
    // Asks for 15 fps; S_PARM writes the rate it chose back into parm.
    parm.parm.capture.timeperframe = {1, 15};
    ASSERT_EQ(cam.ioctl(VIDIOC_S_PARM, &parm), 0);
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 15u);

    v4l2_cropcap cropcap{};
    cropcap.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(cam.ioctl(VIDIOC_CROPCAP, &cropcap), 0);
    v4l2_crop crop{};
    crop.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Setting the crop to the default rectangle must succeed.
    crop.c = cropcap.defrect;
    EXPECT_EQ(cam.ioctl(VIDIOC_S_CROP, &crop), 0);
}

// A camera with a few fixed rates answers a rate request the way a UVC driver
// does: it succeeds, runs at the nearest rate it has and writes that back.
TEST_F(SimcamStreaming, RateRequestTakesTheNearestSupportedRate)
{
    // rates is the command sent first, asked the requested fps, runs the rate expected back; a
    // bare "rates" gives 30, 15 and 5, as the first row shows.
    struct Row
    {
        const char* rates;
        uint32_t asked;
        uint32_t runs;
        std::vector<uint32_t> intervals; // what ENUM_FRAMEINTERVALS lists
    } rows[] = {
        {"rates", 10, 10, {30, 15, 5}},
        {"rates 30", 15, 30, {30}},
        {"rates 30,15,5", 15, 15, {30, 15, 5}},
        {"rates 30,15,5", 10, 15, {30, 15, 5}}, // a tie goes to the faster rate
        {"rates 30,15,5", 7, 5, {30, 15, 5}},
        {"rates 25,8", 60, 25, {25, 8}},
    };
    // Rows run in order with no reset in between. Nearest is measured in fps: asking 7 from 30,
    // 15, 5 gives distances 23, 8 and 2, so 5; asking 60 from 25, 8 gives 25.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rates) + ", asked " + std::to_string(row.asked));
        ASSERT_EQ(simcam_ctl(row.rates), 0);
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {1, row.asked};
        ASSERT_EQ(cam.ioctl(VIDIOC_S_PARM, &parm), 0);
        EXPECT_EQ(parm.parm.capture.timeperframe.numerator, 1u);
        EXPECT_EQ(parm.parm.capture.timeperframe.denominator, row.runs);
        v4l2_streamparm now{};
        now.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(cam.ioctl(VIDIOC_G_PARM, &now), 0);
        EXPECT_EQ(now.parm.capture.timeperframe.denominator, row.runs);
        // The device's own record of the running rate must agree with S_PARM and G_PARM.
        EXPECT_EQ(simcam_get(nullptr, "fps"), row.runs);
        std::vector<uint32_t> intervals;
        // Intervals for MJPG 640x480 are collected as denominators, in the order offered.
        for (uint32_t i = 0;; ++i) {
            v4l2_frmivalenum fi{};
            fi.index = i;
            fi.pixel_format = kMjpg;
            fi.width = 640;
            fi.height = 480;
            if (cam.ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &fi) != 0)
                break;
            intervals.push_back(fi.discrete.denominator);
        }
        EXPECT_EQ(intervals, row.intervals);
    }
    // Narrowing the rates moves a camera that runs at another one.
    ASSERT_EQ(simcam_ctl("rates 15,8"), 0); // from 25
    // The camera ran at 25 after the last row; from 15 and 8 the nearest is 15, which is 10 away
    // against 17.
    ASSERT_EQ(simcam_get(nullptr, "fps"), 15);
    ASSERT_EQ(simcam_ctl("rates 30"), 0);
    EXPECT_EQ(simcam_get(nullptr, "fps"), 30);
    // Zero, a rate above 60, a non-number, an empty item and a space-separated list are all
    // refused, and the running rate stays 30.
    for (const char* bad : {"rates 0", "rates 61", "rates 15,x", "rates 30,,5", "rates 30 15"})
        EXPECT_EQ(simcam_ctl(bad), -1) << bad;
    EXPECT_EQ(simcam_get(nullptr, "fps"), 30);
}

// The kernel reads the request as 32 bits: a caller that widens it with sign
// extension (an int constant passed as long) or with other high bits set makes
// the same call, and an unknown request stays unknown however it is widened.
TEST_F(SimcamStreaming, RequestsAreComparedOnTheirLow32Bits)
{
    // Cuts the request to 32 bits, reads that as signed and widens it to long; a request with bit
    // 31 set gains all-ones high bits on a 64-bit long.
    const auto signExtended = [](unsigned long request) {
        return static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(request)));
    };
    // A read request in the 'V' space with a number the device does not handle.
    const unsigned long unknown = _IOR('V', 250, int);
    const struct
    {
        const char* name;
        unsigned long request;
        int result;
    } cases[] = {
        {"as defined", VIDIOC_G_FMT, 0},
        {"sign-extended", signExtended(VIDIOC_G_FMT), 0},
        {"other high bits", VIDIOC_G_FMT | (0x5a5aUL << 32), 0},
        {"unknown, sign-extended", signExtended(unknown), ENOTTY},
    };
    // The cases only mean something if sign extension changes the value, which needs bit 31 of
    // VIDIOC_G_FMT set and a long wider than 32 bits.
    ASSERT_GT(signExtended(VIDIOC_G_FMT), 0xFFFFFFFFUL) << "the request must have its top bit set";
    ASSERT_TRUE(cam.setFormat(kMjpg, 1280, 720));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        errno = 0;
        // ::ioctl is called directly, so the request reaches the call exactly as built in the
        // table.
        int rc = ::ioctl(cam.fd(), c.request, &fmt);
        EXPECT_EQ(c.result == 0 ? 0 : -1, rc);
        // errno was zeroed before the call, and it is compared only for cases that must fail.
        EXPECT_EQ(c.result, c.result == 0 ? 0 : errno);
        if (c.result == 0) {
            EXPECT_EQ(kMjpg, fmt.fmt.pix.pixelformat);
            EXPECT_EQ(1280u, fmt.fmt.pix.width);
            EXPECT_EQ(720u, fmt.fmt.pix.height);
        }
    }
}

// The requested fourcc and size, and the ones the driver is expected to write back.
struct FormatCase
{
    uint32_t fourcc;
    int width, height;
    uint32_t gotFourcc;
    int gotWidth, gotHeight;
};

TEST_F(SimcamStreaming, DriverAdjustsRequestedFormatAndWritesItBack)
{
    // An unknown fourcc falls back to the first enumerated format, YUYV, keeping a size that
    // format offers.
    const FormatCase cases[] = {
        {kMjpg, 1920, 1080, kMjpg, 1920, 1080},
        {kMjpg, 1000, 700, kMjpg, 1280, 720},                         // nearest offered size
        {kMjpg, 4000, 3000, kMjpg, 2592, 1944},                       // larger than any: the largest
        {kYuyv, 1920, 1080, kYuyv, 1280, 720},                        // YUYV stops at 720p
        {v4l2_fourcc('H', '2', '6', '4'), 640, 480, kYuyv, 640, 480}, // unknown: the first format
    };
    for (const auto& c : cases) {
        v4l2_format written{};
        // The fourth argument receives the format as the driver wrote it back.
        ASSERT_TRUE(cam.setFormat(c.fourcc, c.width, c.height, &written));
        EXPECT_EQ(written.fmt.pix.pixelformat, c.gotFourcc) << c.width << "x" << c.height;
        EXPECT_EQ(int(written.fmt.pix.width), c.gotWidth);
        EXPECT_EQ(int(written.fmt.pix.height), c.gotHeight);
        v4l2_format now{};
        now.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // G_FMT must report the same format that S_FMT wrote back.
        ASSERT_EQ(cam.ioctl(VIDIOC_G_FMT, &now), 0);
        EXPECT_EQ(now.fmt.pix.width, written.fmt.pix.width);
        EXPECT_EQ(now.fmt.pix.pixelformat, written.fmt.pix.pixelformat);
    }
}

struct StreamCase
{
    int width, height;
    bool noHuffman;
};

// gtest calls this to print a parameter in failure messages.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << (c.noHuffman ? " without Huffman tables" : "");
}

// Runs the parameterised frame test with the fixture's SetUp and TearDown.
class SimcamFrames : public SimcamStreaming, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(SimcamFrames, StreamsDecodableJpegPicturesOfTheSetSize)
{
    const StreamCase c = GetParam();
    if (c.noHuffman) {
        ASSERT_EQ(simcam_ctl("nohuffman 1"), 0);
    }
    ASSERT_TRUE(cam.setFormat(kMjpg, c.width, c.height));
    ASSERT_EQ(cam.mapBuffers(4), 4);
    // "mapped" is the device's count of buffers mapped right now.
    EXPECT_EQ(simcam_get(nullptr, "mapped"), 4);
    ASSERT_TRUE(cam.streamOn());

    tjhandle tj = tjInitDecompress();
    std::set<unsigned> sequences;
    for (int n = 0; n < 5; ++n) {
        ASSERT_EQ(cam.waitReadable(3000), 1) << "no frame " << n;
        v4l2_buffer b;
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(cam.dequeue(b, &jpeg));
        ASSERT_LT(b.index, 4u);
        ASSERT_EQ(jpeg.size(), b.bytesused);
        ASSERT_GT(jpeg.size(), 1000u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
        EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
        bool hasDht = false;
        // 0xFF 0xC4 is the DHT marker; byte stuffing keeps 0xFF followed by anything but 0x00 out
        // of the entropy data, so a plain byte scan can find the segment.
        for (size_t i = 0; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4)
                hasDht = true;
        EXPECT_EQ(hasDht, !c.noHuffman);

        int w = 0, h = 0, sub = 0, space = 0;
        // The header alone must already report the size that setFormat asked for.
        ASSERT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space), 0)
            << tjGetErrorStr();
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // A pitch of 0 makes the decoder use w * 3 bytes per row of packed RGB.
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        ASSERT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0), 0)
            << tjGetErrorStr();
        // A page on a desk: bright paper in the middle, darker desk in the corner.
        const uint8_t* centre = &rgb[(size_t(h / 2) * w + w / 2) * 3];
        const uint8_t* corner = &rgb[(size_t(4) * w + 4) * 3];
        EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 200);
        EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 130);

        unsigned seq = 0;
        unsigned long long doneNs = 0;
        // frameComment takes the sequence number and finish time out of the frame's own comment;
        // the sequence must match the buffer's.
        ASSERT_TRUE(frameComment(jpeg, seq, doneNs));
        EXPECT_EQ(seq, b.sequence);
        // Marked done after its exposure started, within a period or two.
        unsigned long long exposureUs =
            (unsigned long long)b.timestamp.tv_sec * 1000000 + b.timestamp.tv_usec;
        EXPECT_GE(doneNs / 1000, exposureUs);
        EXPECT_LT(doneNs / 1000, exposureUs + 1000000);
        sequences.insert(seq);
    }
    tjDestroy(tj);
    // Five different sequence numbers show that no frame was delivered twice.
    EXPECT_EQ(sequences.size(), 5u);
    ASSERT_TRUE(cam.streamOff());
    cam.unmapBuffers();
    EXPECT_EQ(simcam_get(nullptr, "mapped"), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SimcamFrames,
                         ::testing::Values(StreamCase{640, 480, false}, StreamCase{1920, 1080, false},
                                           StreamCase{2592, 1944, false}, StreamCase{1280, 720, true}),
                         [](const ::testing::TestParamInfo<StreamCase>& i) {
                             // Names instances such as 640x480 and
                             // 1280x720_without_huffman_tables.
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height) +
                                    (i.param.noHuffman ? "_without_huffman_tables" : "");
                         });

TEST_F(SimcamStreaming, StreamsUncompressedFramesInTheOtherFormat)
{
    ASSERT_TRUE(cam.setFormat(kYuyv, 640, 480));
    ASSERT_EQ(cam.mapBuffers(4), 4);
    ASSERT_TRUE(cam.streamOn());
    ASSERT_EQ(cam.waitReadable(3000), 1);
    v4l2_buffer b;
    std::vector<uint8_t> yuyv;
    ASSERT_TRUE(cam.dequeue(b, &yuyv));
    // YUYV carries two bytes per pixel: 640 * 480 * 2 = 614400.
    ASSERT_EQ(yuyv.size(), 640u * 480u * 2u);
    // Even bytes hold luma, so (240 * 640 + 320) * 2 is the luma of the centre pixel.
    EXPECT_GT(yuyv[(240 * 640 + 320) * 2], 200) << "paper in the middle";
    EXPECT_LT(yuyv[(4 * 640 + 4) * 2], 130) << "desk in the corner";
}

// Returns an empty vector if the file cannot be opened, which the caller's size check catches.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

TEST_F(SimcamStreaming, SendsAGivenCameraFrameInsteadOfThePage)
{
    const std::string file = std::string(SIMCAM_CAMERA_FRAMES) + "/uvc-640x480-no-huffman-tables.jpg";
    const std::vector<uint8_t> real = readFile(file);
    ASSERT_GT(real.size(), 1000u) << file;
    ASSERT_EQ(simcam_ctl(("picture " + file).c_str()), 0);
    // A missing file is refused with -1 and leaves the picture set just before in place, as the
    // frame comparison below relies on.
    EXPECT_EQ(simcam_ctl("picture /nonexistent/frame.jpg"), -1);
    ASSERT_TRUE(cam.setFormat(kMjpg, 640, 480));
    ASSERT_EQ(cam.mapBuffers(4), 4);
    ASSERT_TRUE(cam.streamOn());
    ASSERT_EQ(cam.waitReadable(3000), 1);
    v4l2_buffer b;
    std::vector<uint8_t> frame;
    ASSERT_TRUE(cam.dequeue(b, &frame));
    // The file's bytes, with only the frame's comment segment added after SOI.
    ASSERT_GT(frame.size(), 6u);
    // Bytes 4 and 5 hold the comment segment's big-endian length, which counts itself but not its
    // two marker bytes; a length of 18 removes 20 bytes from offset 2.
    size_t comment = 2 + ((size_t(frame[4]) << 8) | frame[5]);
    frame.erase(frame.begin() + 2, frame.begin() + 2 + long(comment));
    EXPECT_EQ(frame, real);

    // "picture" with no path brings back the built-in page.
    ASSERT_EQ(simcam_ctl("picture"), 0);
    while (cam.waitReadable(0) == 1)
        ASSERT_TRUE(cam.dequeue(b)); // frames made before the change
    ASSERT_EQ(cam.waitReadable(3000), 1);
    ASSERT_TRUE(cam.dequeue(b, &frame));
    const uint8_t dht[] = {0xFF, 0xC4};
    EXPECT_NE(std::search(frame.begin(), frame.end(), std::begin(dht), std::end(dht)), frame.end())
        << "the page again, with its Huffman tables";
}

TEST_F(SimcamStreaming, FramesFollowTheSetFrameRate)
{
    for (int fps : {10, 25}) {
        // Each rate starts on a fresh descriptor, so buffers and streaming from the previous pass
        // are gone.
        cam.close();
        ASSERT_TRUE(cam.open("/dev/video0"));
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {1, uint32_t(fps)};
        ASSERT_EQ(cam.ioctl(VIDIOC_S_PARM, &parm), 0);
        ASSERT_TRUE(cam.setFormat(kMjpg, 640, 480));
        ASSERT_EQ(cam.mapBuffers(4), 4);
        ASSERT_TRUE(cam.streamOn());
        std::vector<double> stamps;
        std::vector<unsigned> sequences;
        std::chrono::steady_clock::time_point first, last;
        // At 10 fps, 12 frames span 11 periods, 1.1 s; at 25 fps, 20 frames span 19 periods, 0.76
        // s.
        const size_t frames = fps < 20 ? 12 : 20; // about a second each
        while (stamps.size() < frames) {
            ASSERT_EQ(cam.waitReadable(3000), 1);
            v4l2_buffer b;
            ASSERT_TRUE(cam.dequeue(b));
            (stamps.empty() ? first : last) = std::chrono::steady_clock::now();
            stamps.push_back(b.timestamp.tv_sec + b.timestamp.tv_usec / 1e6);
            sequences.push_back(b.sequence);
        }
        // Frames lost on a busy machine still count in the sequence, so the
        // sequence advances at the set rate by the test's own clock...
        double seconds = std::chrono::duration<double>(last - first).count();
        // At 25 fps, 19 sequence steps over about 0.76 s give 25; the tolerance is a quarter of
        // the rate, 6.25.
        EXPECT_NEAR((sequences.back() - sequences.front()) / seconds, fps, 0.25 * fps) << fps << " fps";
        // ...and the exposure stamps are one period apart per sequence step.
        double perFrame = (stamps.back() - stamps.front()) / (sequences.back() - sequences.front());
        // The tolerance is 2% of a period: at 25 fps, 0.04 s plus or minus 0.0008 s.
        EXPECT_NEAR(perFrame, 1.0 / fps, 0.02 / fps) << fps << " fps";
        ASSERT_TRUE(cam.streamOff());
    }
}

TEST_F(SimcamStreaming, BlockingDequeueWaitsForTheNextFrame)
{
    ASSERT_TRUE(cam.setFormat(kMjpg, 640, 480));
    ASSERT_EQ(cam.mapBuffers(4), 4);
    ASSERT_TRUE(cam.streamOn());
    v4l2_buffer b;
    // No wait comes first, so dequeue has to block until a frame is ready.
    ASSERT_TRUE(cam.dequeue(b));
    EXPECT_GT(b.bytesused, 0u);
    // Exactly one DQBUF reached the device, so the call waited instead of failing and being
    // retried.
    EXPECT_EQ(simcam_get(nullptr, "dqbuf"), 1);
}

TEST_F(SimcamStreaming, FormatIsLockedWhileBuffersExistAndFreedByClose)
{
    ASSERT_TRUE(cam.setFormat(kMjpg, 640, 480));
    ASSERT_EQ(cam.mapBuffers(4), 4);
    errno = 0;
    // S_FMT is refused with EBUSY while this descriptor holds buffers.
    EXPECT_FALSE(cam.setFormat(kMjpg, 1280, 720));
    EXPECT_EQ(errno, EBUSY);

    // A second descriptor cannot take the queue of the first.
    V4l2Client other;
    ASSERT_TRUE(other.open("/dev/video0"));
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // REQBUFS from a second descriptor is refused with EBUSY too.
    EXPECT_EQ(other.ioctl(VIDIOC_REQBUFS, &req), -1);
    EXPECT_EQ(errno, EBUSY);

    cam.close();
    // Closing cam leaves only the other descriptor open, and with cam's buffers gone the format
    // can change again.
    EXPECT_EQ(simcam_get(nullptr, "open_files"), 1);
    EXPECT_TRUE(other.setFormat(kMjpg, 1280, 720));
}

} // namespace
