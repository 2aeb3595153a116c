// The task list and its tasks without a camera: one task per camId, the codes
// of calls without a task or without an open device, and the record copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "camerataskobjlist.h"
#include "utf8cut.h"

namespace {

// Builds a record with every field non-zero or non-empty, so a later read-back of zeros or empty
// strings can only come from a cleared or never-set record. The text fields are written through
// CopyUtf8Cut, with each array's own size as the limit.
camerainfo Record(int camId, const char* devPath)
{
    // Value-initialised, so every field not set below starts at zero.
    camerainfo r{};
    solvane::CopyUtf8Cut(r.action, sizeof(r.action), "add");
    solvane::CopyUtf8Cut(r.devPath, sizeof(r.devPath), devPath);
    solvane::CopyUtf8Cut(r.modelName, sizeof(r.modelName), "Doc Cam");
    r.vid = 0x3a5c;
    r.pid = 0x0101;
    r.openFlag = 1;
    r.camId = camId;
    return r;
}

// The list keeps at most one task per camId. A second create for the same camId answers -12.
// ValidCameraNo answers -32 while the list is empty and 0 once a task exists. CameraTaskOBJStatus
// answers 0 for a camId with a task and -32 for one without.
TEST(CameraTaskOBJList, OneTaskPerCamIdAndMinus16WithoutOne)
{
    CCameraTaskOBJList list;
    EXPECT_EQ(-32, list.ValidCameraNo());
    EXPECT_EQ(0, list.CreateCameraTaskOBJ(2));
    EXPECT_EQ(-12, list.CreateCameraTaskOBJ(2));
    EXPECT_EQ(0, list.CreateCameraTaskOBJ(5));
    EXPECT_EQ(0, list.ValidCameraNo());
    EXPECT_EQ(0, list.CameraTaskOBJStatus(5));
    EXPECT_EQ(-32, list.CameraTaskOBJStatus(3));

    // A real buffer, so the only thing wrong with the GetCameraVideoFormat call in the table is
    // that camId 3 has no task.
    char fmt[8];
    // Each call runs once, in order, while the array is initialised, all on camId 3, which was
    // never created; the loop below only checks the saved results.
    const struct
    {
        const char* name;
        int result;
    } noTask[] = {
        {"OpenCameraCapture", list.OpenCameraCapture(3)},
        {"StartCameraCapture", list.StartCameraCapture(3, nullptr)},
        {"StopCameraCapture", list.StopCameraCapture(3)},
        {"CloseCameraCapture", list.CloseCameraCapture(3)},
        {"SetCameraResolution", list.SetCameraResolution(3, 0)},
        {"GetCameraResolution", list.GetCameraResolution(3)},
        {"GetCameraFPS", list.GetCameraFPS(3)},
        {"SetCameraExposureLevel", list.SetCameraExposureLevel(3, 1)},
        {"GetCameraVideoFormat", list.GetCameraVideoFormat(3, fmt, sizeof(fmt))},
        {"SetCameraInfo", list.SetCameraInfo(3, Record(3, "/dev/video0"))},
    };
    for (const auto& c : noTask) {
        // OpenCameraCapture is the one call expected to answer -20 for a missing task, and every
        // other call in the table -16. The name is streamed so a failure says which call it was.
        EXPECT_EQ(std::string(c.name) == "OpenCameraCapture" ? -20 : -16, c.result) << c.name;
    }
    // GetCameraResList reports a missing task with a null pointer rather than a code.
    EXPECT_EQ(nullptr, list.GetCameraResList(3));

    // Freeing camId 2 a second time still answers 0, so freeing an absent task counts as success.
    EXPECT_EQ(0, list.FreeCameraTaskOBJ(2));
    EXPECT_EQ(0, list.FreeCameraTaskOBJ(2));
    EXPECT_EQ(nullptr, list.GetCameraHandle(2));
    // Freeing camId 2 leaves the task for camId 5 in place.
    EXPECT_NE(nullptr, list.GetCameraHandle(5));
}

// Unlike the missing task in the previous test (-16), a task that exists but has no open device
// answers -32 to the same device calls.
TEST(CameraTaskOBJList, TaskWithoutAnOpenDeviceAnswersMinus32)
{
    CCameraTaskOBJList list;
    ASSERT_EQ(0, list.CreateCameraTaskOBJ(0));
    EXPECT_EQ(-32, list.StartCameraCapture(0, nullptr));
    EXPECT_EQ(-32, list.StopCameraCapture(0));
    EXPECT_EQ(-32, list.CloseCameraCapture(0));
    EXPECT_EQ(-32, list.SetCameraResolution(0, 0));
    EXPECT_EQ(-32, list.GetCameraResolution(0));
    EXPECT_EQ(nullptr, list.GetCameraResList(0));

    // The open goes to the record's device path; a failed open keeps no
    // capture object, so the task still answers -32.
    ASSERT_EQ(0, list.SetCameraInfo(0, Record(0, "/nonexistent/video0")));
    // Opening a path that does not exist answers -16 through the task, the same code CameraCapture
    // gives for a missing path.
    EXPECT_EQ(-16, list.OpenCameraCapture(0));
    EXPECT_EQ(-32, list.CloseCameraCapture(0));
}

// GetCameraInfo copies the stored record out, and SetCameraInfo copies one in.
TEST(CameraTaskOBJ, KeepsACopyOfTheRecordAndClearsIt)
{
    CCameraTaskOBJ task(4);
    // Pre-filled with non-zero values, so the zeros read back prove GetCameraInfo overwrote the
    // whole record. The camId of 4 given to the constructor does not appear in it.
    camerainfo out = Record(9, "/dev/video9");
    ASSERT_EQ(0, task.GetCameraInfo(&out));
    EXPECT_EQ(0, out.camId) << "all zero before SetCameraInfo";
    EXPECT_STREQ("", out.devPath);
    EXPECT_EQ(-1, task.GetCameraInfo(nullptr));

    camerainfo in = Record(4, "/dev/video4");
    ASSERT_EQ(0, task.SetCameraInfo(in));
    // Changing the caller's record after the set must not show up in the read-back, which shows
    // the task holds its own copy.
    solvane::CopyUtf8Cut(in.devPath, sizeof(in.devPath), "/dev/changed");
    ASSERT_EQ(0, task.GetCameraInfo(&out));
    EXPECT_EQ(4, out.camId);
    EXPECT_EQ(0x3a5c, out.vid);
    EXPECT_EQ(0x0101, out.pid);
    EXPECT_EQ(1, out.openFlag);
    EXPECT_STREQ("add", out.action);
    EXPECT_STREQ("/dev/video4", out.devPath);

    // ClearCamInfo returns the record to all zeros, and GetCameraInfo still succeeds afterwards.
    task.ClearCamInfo();
    ASSERT_EQ(0, task.GetCameraInfo(&out));
    EXPECT_EQ(0, out.vid);
    EXPECT_STREQ("", out.modelName);
}

TEST(CameraTaskOBJ, LocalDateAndTimeTexts)
{
    CCameraTaskOBJ task(0);
    char buf[16];
    // A 9-byte buffer and a null buffer are both expected to answer -1 without any text being
    // checked.
    EXPECT_EQ(-1, task.GetCurrentLinuxDate(buf, 9));
    EXPECT_EQ(-1, task.GetCurrentLinuxTime(nullptr, 16));
    int a = 0, b = 0, c = 0, n = 0;
    ASSERT_EQ(0, task.GetCurrentLinuxDate(buf, sizeof(buf)));
    EXPECT_EQ(8u, strlen(buf)) << buf;
    // %n stores how many characters the scan used. n == 8 together with strlen 8 shows the date is
    // exactly eight digits in the form yyyymmdd, with no separators.
    ASSERT_EQ(3, sscanf(buf, "%4d%2d%2d%n", &a, &b, &c, &n)) << buf;
    EXPECT_TRUE(a >= 2000 && b >= 1 && b <= 12 && c >= 1 && c <= 31 && n == 8) << buf;
    ASSERT_EQ(0, task.GetCurrentLinuxTime(buf, sizeof(buf)));
    EXPECT_EQ(8u, strlen(buf)) << buf;
    ASSERT_EQ(3, sscanf(buf, "%2d:%2d:%2d%n", &a, &b, &c, &n)) << buf;
    // The seconds field may reach 60, which leaves room for a leap second.
    EXPECT_TRUE(a <= 23 && b <= 59 && c <= 60 && n == 8) << buf;
}

} // namespace
