// The device manager's lists, camIds and texts, the supported-device table and
// the bounded record texts, driven directly without udev or threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cameradevmanager.h"
#include "chotplug.h"
#include "utf8cut.h"

namespace {

// Builds an event for a supported row: vid and pid come from cameraIDlist[row], and index starts
// as the row so tests can see when it is replaced.
tag_dev_online_node Node(const char* devname, const char* action, int row = 0)
{
    tag_dev_online_node node{};
    node.index = row;
    node.vid = static_cast<int>(cameraIDlist[row].vid);
    node.pid = static_cast<int>(cameraIDlist[row].pid);
    solvane::CopyUtf8Cut(node.devname, sizeof(node.devname), devname);
    solvane::CopyUtf8Cut(node.name, sizeof(node.name), "Doc Cam");
    solvane::CopyUtf8Cut(node.action, sizeof(node.action), action);
    return node;
}

// Applies one event and answers the index the manager wrote into the node.
int Apply(CCameraDevManager& manager, const char* devname, const char* action, int row = 0)
{
    tag_dev_online_node node = Node(devname, action, row);
    // ChangeCameraDevList takes the node by reference and writes the camId into index.
    manager.ChangeCameraDevList(node);
    return node.index;
}

// The returned lists are allocated texts and are freed here; null becomes "(null)".
std::string TakeText(char* text)
{
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

TEST(SupportedDeviceTable, FirstMatchingRowAndVendorListWithEachVendorOnce)
{
    CHotPlug hotplug;
    EXPECT_EQ(0, hotplug.IsExist(cameraIDlist[0].vid, cameraIDlist[0].pid, nullptr));
    // The third argument may be null or any text; the row found is the same either way.
    EXPECT_EQ(18, hotplug.IsExist(cameraIDlist[18].vid, cameraIDlist[18].pid, "any"));
    // Rows 0..2 share a vendor id; the product id picks the row.
    ASSERT_EQ(cameraIDlist[0].vid, cameraIDlist[2].vid);
    EXPECT_EQ(2, hotplug.IsExist(cameraIDlist[2].vid, cameraIDlist[2].pid, nullptr));
    // Both ids must match: a known vendor with an unknown product gives -1, and so does the
    // reverse.
    EXPECT_EQ(-1, hotplug.IsExist(cameraIDlist[0].vid, 0xfffe, nullptr));
    EXPECT_EQ(-1, hotplug.IsExist(0xfffe, cameraIDlist[0].pid, nullptr));

    std::string vendors;
    EXPECT_EQ(0, hotplug.GetVendoridList(vendors));
    // Each vendor appears once, as four lowercase hex digits each followed by a comma, in table
    // order.
    EXPECT_EQ("3a5c,2b7e,1e4d,0f3c,27c8,", vendors);
}

TEST(SupportedDeviceTable, CheckMorvDeviceWritesTheRowAndCallsBackOnlyOnAMatch)
{
    // Static because only a lambda without captures converts to the plain callback pointer, so
    // these are its only outlet.
    static int calls;
    static tag_dev_online_node seen;
    calls = 0;
    CHotPlug hotplug;
    int user = 7;
    // The user pointer passed here comes back as the callback's first argument.
    hotplug.SetCallBackfunc(&user, [](void* u, tag_dev_online_node node) {
        EXPECT_EQ(7, *static_cast<int*>(u));
        seen = node;
        ++calls;
    });
    tag_dev_online_node node = Node("/dev/video0", "add", 14);
    // Set to a wrong value so the check below shows that CheckMorvDevice overwrote it with the
    // row.
    node.index = -5;
    EXPECT_EQ(14, hotplug.CheckMorvDevice(node));
    EXPECT_EQ(14, node.index);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(14, seen.index);
    EXPECT_STREQ("/dev/video0", seen.devname);

    node.pid = 0xfffe;
    // An unknown product gives -1 and no callback, so the count stays at one.
    EXPECT_EQ(-1, hotplug.CheckMorvDevice(node));
    EXPECT_EQ(1, calls);
}

TEST(HotplugCBString, IsTheFormattedObjectInKeyOrder)
{
    tag_dev_online_node node = Node("/dev/video3", "add", 1);
    node.index = 4;
    // 14940 and 258 are row 1's ids in decimal (0x3a5c and 0x0102); index is the node's own field,
    // not the row.
    EXPECT_EQ("{\n"
              "\t\"index\":\t4,\n"
              "\t\"vid\":\t14940,\n"
              "\t\"pid\":\t258,\n"
              "\t\"name\":\t\"Doc Cam\",\n"
              "\t\"action\":\t\"add\"\n"
              "}",
              TakeText(CCameraDevManager::OrganizeHotplugCBString(node)));
}

// Each row: the events applied in order and the index each one reports.
struct CamIdCase
{
    const char* name;
    // Unused steps are zero-filled, so a null devname ends a case.
    struct Step
    {
        const char* devname;
        const char* action;
        int index;
    } steps[6];
};

TEST(CamIdRule, LastEntryPlusOneAndZeroForAnEmptyList)
{
    // Each case checks the rule that a new camId is the last listed entry's plus one, or 0 when
    // the list is empty; a freed camId comes back only when it was the last.
    const CamIdCase cases[] = {
        {"first two cameras", {{"/dev/video0", "add", 0}, {"/dev/video2", "add", 1}}},
        {"the last one leaves and its camId is given again",
         {{"/dev/video0", "add", 0},
          {"/dev/video2", "add", 1},
          {"/dev/video2", "remove", 1},
          {"/dev/video4", "add", 1}}},
        {"the first one leaves and the next camId follows the last",
         {{"/dev/video0", "add", 0},
          {"/dev/video2", "add", 1},
          {"/dev/video0", "remove", 0},
          {"/dev/video4", "add", 2}}},
        {"an emptied list starts at 0",
         {{"/dev/video0", "add", 0},
          {"/dev/video2", "add", 1},
          {"/dev/video0", "remove", 0},
          {"/dev/video2", "remove", 1},
          {"/dev/video4", "add", 0}}},
        {"/dev/video1 does not take /dev/video10 with it",
         {{"/dev/video10", "add", 0},
          {"/dev/video1", "add", 1},
          {"/dev/video1", "remove", 1},
          {"/dev/video10", "remove", 0}}},
        {"a second add of a listed path keeps its camId",
         {{"/dev/video0", "add", 0}, {"/dev/video0", "add", 0}, {"/dev/video2", "add", 1}}},
    };
    for (const CamIdCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh manager, so the cases do not share lists.
        CCameraDevManager manager;
        for (const auto& step : c.steps) {
            if (step.devname == nullptr) {
                break;
            }
            EXPECT_EQ(step.index, Apply(manager, step.devname, step.action))
                << step.action << " " << step.devname;
        }
    }
}

TEST(ChangeCameraDevList, ListsEachPathOnceAndLeavesOtherEventsAlone)
{
    CCameraDevManager manager;
    tag_dev_online_node add = Node("/dev/video0", "add");
    // Returns 0 for a new add and 1 for an add of a path already listed; the count stays at 1.
    EXPECT_EQ(0, manager.ChangeCameraDevList(add));
    tag_dev_online_node again = Node("/dev/video0", "add");
    EXPECT_EQ(1, manager.ChangeCameraDevList(again)) << "a second add is not reported";
    EXPECT_EQ(1, manager.GetCameraDevCount());

    // change, and a remove that matches nothing, keep the table row.
    EXPECT_EQ(5, Apply(manager, "/dev/video0", "change", 5));
    EXPECT_EQ(6, Apply(manager, "/dev/video8", "remove", 6));
    EXPECT_EQ(1, manager.GetCameraDevCount());
    // -32 for a listed camera that is not open, -16 for a camId that is not listed.
    EXPECT_EQ(-32, manager.StatusOfCamID(0));
    EXPECT_EQ(-16, manager.StatusOfCamID(1));

    // Removed while closed: no trace.
    EXPECT_EQ(0, Apply(manager, "/dev/video0", "remove"));
    EXPECT_EQ(0, manager.GetCameraDevCount());
    EXPECT_EQ(-16, manager.StatusOfCamID(0));
}

TEST(DevListJSONStr, OnlineListAsFormattedArrayAndNoWorkListWhileNothingIsOpen)
{
    CCameraDevManager manager;
    // Both lists are null, not an empty array, while nothing is listed.
    EXPECT_EQ(nullptr, manager.GetCamOnLineDevList());
    EXPECT_EQ(nullptr, manager.GetCamWorkDevList());
    Apply(manager, "/dev/video0", "add", 0);
    Apply(manager, "/dev/video2", "add", 7);
    // Row 7 gives vid 11134 (0x2b7e); the second entry's index is its camId 1, not row 7.
    EXPECT_EQ("[{\n"
              "\t\t\"index\":\t0,\n"
              "\t\t\"vid\":\t14940,\n"
              "\t\t\"pid\":\t257,\n"
              "\t\t\"name\":\t\"Doc Cam\",\n"
              "\t\t\"action\":\t\"add\"\n"
              "\t}, {\n"
              "\t\t\"index\":\t1,\n"
              "\t\t\"vid\":\t11134,\n"
              "\t\t\"pid\":\t4097,\n"
              "\t\t\"name\":\t\"Doc Cam\",\n"
              "\t\t\"action\":\t\"add\"\n"
              "\t}]",
              TakeText(manager.GetCamOnLineDevList()));
    EXPECT_EQ(nullptr, manager.GetCamWorkDevList());
    // ValidCameraNo also reports -32 while nothing is open.
    EXPECT_EQ(-32, manager.ValidCameraNo());
}

TEST(CameraDevManager, CallsOnCamerasWithoutATask)
{
    CCameraDevManager manager;
    Apply(manager, "/dev/video0", "add");
    // camId 3 was never listed, so Open gives -16, while Close gives -32 for both the listed and
    // the unlisted camId.
    EXPECT_EQ(-16, manager.OpenCamera(3));
    EXPECT_EQ(-32, manager.CloseCamera(0));
    EXPECT_EQ(-32, manager.CloseCamera(3));
    EXPECT_EQ(nullptr, manager.GetCamResList(0));
    EXPECT_EQ(-32, manager.GetCamCurResNo(0));
    EXPECT_EQ(-32, manager.SetCamCurResNo(0, 0));
    EXPECT_EQ(-32, manager.StartCamCapture(0, nullptr));
    EXPECT_EQ(-32, manager.StopCameraCapture(0));
    EXPECT_FALSE(manager.IsOpenCamID(0));
}

TEST(CameraDevManager, EventWithoutCallbackIsFreedByTheManager)
{
    // LeakSanitizer catches a text that is not freed.
    CCameraDevManager manager;
    // HotplugCallBack takes the manager as its user pointer; with no callback registered, the
    // manager must free the event text itself.
    CCameraDevManager::HotplugCallBack(&manager, Node("/dev/video0", "add"));
    EXPECT_EQ(1, manager.GetCameraDevCount());
}

} // namespace
