/*
 * Watches udev's video4linux devices for the supported camera models and hands each matching first
 * video node to a registered callback. SetupMonitor builds the udev context, the netlink monitor
 * and two eventfds on the caller's thread. StartHotplugMonitor then runs as the thread body: it
 * blocks in WaitForRelease until ReleaseFirstPass or RequestStop signals, enumerates the cameras
 * already present once, and afterwards turns each monitor event into a node. NodeFromDevice
 * filters and fills nodes, IsExist maps vid and pid to a table row, and CheckMorvDevice stores
 * that row and calls the callback. m_stop and the stop eventfd together form the shared stop
 * signal, and m_stop is reset to false whenever the thread body returns.
 */
#include "chotplug.h"

#include <libudev.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "printabletext.h"
#include "utf8cut.h"

// The supported document camera models of the product line, as USB vendor id
// and product id. A row's position is reported to the program as "index" for
// events other than add and remove, so new models go at the end and rows are
// never reordered. Several models share a vendor id.
const tag_camera_usb_id cameraIDlist[kSupportedCameraCount] = {
    {0x3a5c, 0x0101}, //  0 desktop scanner, 5 MP
    {0x3a5c, 0x0102}, //  1 desktop scanner, 8 MP
    {0x3a5c, 0x0103}, //  2 desktop scanner, 10 MP
    {0x3a5c, 0x0201}, //  3 folding visualiser
    {0x3a5c, 0x0202}, //  4 folding visualiser, auto focus
    {0x3a5c, 0x0301}, //  5 A3 scanner
    {0x3a5c, 0x0302}, //  6 A3 scanner, dual lens
    {0x2b7e, 0x1001}, //  7 OEM board, 5 MP
    {0x2b7e, 0x1002}, //  8 OEM board, 8 MP
    {0x2b7e, 0x1003}, //  9 OEM board, 13 MP
    {0x2b7e, 0x1101}, // 10 OEM board, ID card reader
    {0x1e4d, 0x7001}, // 11 booth camera
    {0x1e4d, 0x7002}, // 12 booth camera, 1080p
    {0x1e4d, 0x7010}, // 13 booth camera, infrared lens
    {0x0f3c, 0x5501}, // 14 counter camera
    {0x0f3c, 0x5502}, // 15 counter camera, 8 MP
    {0x27c8, 0x0a01}, // 16 portable scanner
    {0x27c8, 0x0a02}, // 17 portable scanner, 12 MP
    {0x27c8, 0x0b01}, // 18 book scanner
};

namespace {

// NodeFromDevice accepts a device only when this text occurs anywhere in its DEVLINKS, the mark
// the code takes for a camera's first video node.
const char kFirstVideoNode[] = "video-index0";

// A udev id property read as a hexadecimal number; false when missing or not
// a number.
bool ReadHexProperty(udev_device* dev, const char* key, int& value)
{
    // Null when udev has no such property on the device.
    const char* text = udev_device_get_property_value(dev, key);
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    // errno is cleared first because strtoul reports overflow only through errno (ERANGE), not
    // through its result alone.
    errno = 0;
    // Base 16 with no prefix needed, e.g. "3a5c" gives 0x3a5c; a text with no leading hex digit
    // leaves end at text and is refused.
    unsigned long v = strtoul(text, &end, 16);
    if (end == text || errno != 0) {
        return false;
    }
    // Narrowed to int; USB ids fit in 16 bits, so the later comparison against the table's
    // uint32_t fields sees the same value.
    value = static_cast<int>(v);
    return true;
}

bool SignalEventFd(int fd)
{
    // An eventfd takes an 8-byte counter increment, and writing 1 makes it readable for select. A
    // negative fd is not written and gives false.
    uint64_t one = 1;
    return fd >= 0 && write(fd, &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one));
}

} // namespace

// firstPass starts true so the first loop turn enumerates the cameras already attached instead of
// waiting for an event; the eventfds are made in SetupMonitor, not here.
CHotPlug::CHotPlug()
    : m_status(0), m_stop(false), firstPass(true), m_running(false), m_callback(nullptr), m_user(nullptr),
      m_udev(nullptr), m_monitor(nullptr), m_releaseFd(), m_stopFd()
{
}

CHotPlug::~CHotPlug()
{
    // The device manager has joined the thread before; this frees only what
    // a thread that never ran left behind.
    ReleaseMonitor();
}

// CheckMorvDevice reads both on the hot-plug thread without a lock, so they are set before
// ReleaseFirstPass lets that thread run.
void CHotPlug::SetCallBackfunc(void* user, HotplugNodeCallBack callback)
{
    m_user = user;
    m_callback = callback;
}

int CHotPlug::SetupMonitor()
{
    // An existing monitor means an earlier call succeeded, so a second call, e.g. from
    // StartHotplugMonitor, does nothing.
    if (m_monitor != nullptr) {
        return 0;
    }
    // Each eventfd is made only once and kept across a released monitor; EFD_CLOEXEC keeps them
    // out of programs this process executes.
    if (!m_releaseFd.isValid()) {
        m_releaseFd.reset(eventfd(0, EFD_CLOEXEC));
    }
    if (!m_stopFd.isValid()) {
        m_stopFd.reset(eventfd(0, EFD_CLOEXEC));
    }
    // A failure leaves m_status at -1, which also fails the monitor loop's while condition.
    if (!m_releaseFd.isValid() || !m_stopFd.isValid()) {
        printf("create hot-plug wake-up failure: %s\n", strerror(errno));
        m_status = -1;
        return -1;
    }
    m_udev = udev_new();
    if (m_udev == nullptr) {
        puts("create udev failure");
        m_status = -1;
        return -1;
    }
    // The "udev" source delivers events after udev has processed them, so properties such as
    // ID_VENDOR_ID are present on each device.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor == nullptr) {
        puts("create udev_monitor failure");
        // Drops the context made just above, so a later SetupMonitor call starts over from
        // nothing.
        ReleaseMonitor();
        m_status = -1;
        return -1;
    }
    // The subsystem filter means only video device events make the monitor descriptor readable; a
    // null devtype matches any type.
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        puts("enable monitor failure");
        ReleaseMonitor();
        m_status = -1;
        return -1;
    }
    return 0;
}

// Monitor first, then the context it was made from; each pointer is nulled, so a second call, e.g.
// from the destructor after the thread has already released them, does nothing.
void CHotPlug::ReleaseMonitor()
{
    if (m_monitor != nullptr) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (m_udev != nullptr) {
        udev_unref(m_udev);
        m_udev = nullptr;
    }
}

void CHotPlug::ReleaseFirstPass()
{
    // The result is ignored. The eventfd counter stays non-zero, so WaitForRelease returns true
    // whether it is already waiting or starts later.
    SignalEventFd(m_releaseFd.get());
}

void CHotPlug::RequestStop()
{
    // The flag is stored before the eventfd write, so a thread woken by the write, or one checking
    // between selects, sees m_stop true; the release store pairs with the loop's acquire loads.
    m_stop.store(true, std::memory_order_release);
    SignalEventFd(m_stopFd.get());
}

int CHotPlug::GetVendoridList(std::string& out)
{
    // Builds "3a5c,2b7e,1e4d,0f3c,27c8," from the table: each distinct vendor id once, as four
    // lowercase hex digits with a trailing comma, in first-seen order.
    out.clear();
    for (const tag_camera_usb_id& row : cameraIDlist) {
        char piece[16];
        // %04x pads to four digits to match udev's ID_VENDOR_ID text, e.g. 0x0f3c gives "0f3c".
        snprintf(piece, sizeof(piece), "%04x,", static_cast<unsigned>(row.vid));
        if (out.find(piece) == std::string::npos) {
            out += piece;
        }
    }
    return 0;
}

// The model text is taken but not compared. The first row with equal vid and pid wins and its
// position is the result, -1 when none matches.
int CHotPlug::IsExist(unsigned vid, unsigned pid, const char* /*model*/)
{
    for (int row = 0; row < kSupportedCameraCount; ++row) {
        if (cameraIDlist[row].vid == vid && cameraIDlist[row].pid == pid) {
            return row;
        }
    }
    return -1;
}

int CHotPlug::IsContain(tag_dev_online_node& node)
{
    return IsExist(static_cast<unsigned>(node.vid), static_cast<unsigned>(node.pid), node.name);
}

// Only nodes whose ids are in the table reach the callback. index is overwritten with the row, the
// same value NodeFromDevice stored, and the callback receives its own copy of the node.
int CHotPlug::CheckMorvDevice(tag_dev_online_node& node)
{
    int row = IsContain(node);
    if (row < 0) {
        return -1;
    }
    node.index = row;
    if (m_callback != nullptr) {
        m_callback(m_user, node);
    }
    return row;
}

int CHotPlug::NodeFromDevice(udev_device* dev, const char* action, tag_dev_online_node& node)
{
    int vid = 0;
    int pid = 0;
    // Both ids are needed; a device lacking either is dropped here before any text property is
    // read.
    if (!ReadHexProperty(dev, "ID_VENDOR_ID", vid) || !ReadHexProperty(dev, "ID_MODEL_ID", pid)) {
        return -1;
    }
    printf("find device:%x-%x\n", static_cast<unsigned>(vid), static_cast<unsigned>(pid));
    const char* model = udev_device_get_property_value(dev, "ID_MODEL");
    const char* links = udev_device_get_property_value(dev, "DEVLINKS");
    const char* devname = udev_device_get_property_value(dev, "DEVNAME");
    int row = IsExist(static_cast<unsigned>(vid), static_cast<unsigned>(pid), model);
    // All three texts must exist because they are copied into the node, and DEVLINKS must carry
    // the first-node mark; otherwise even a supported camera's other video nodes give -1.
    if (row < 0 || model == nullptr || links == nullptr || devname == nullptr ||
        strstr(links, kFirstVideoNode) == nullptr) {
        return -1;
    }
    node.index = row;
    node.vid = vid;
    node.pid = pid;
    // Each copy is bounded by the destination field's own size.
    solvane::CopyUtf8Cut(node.devname, sizeof(node.devname), devname);
    solvane::CopyUtf8Cut(node.name, sizeof(node.name), model);
    solvane::CopyUtf8Cut(node.action, sizeof(node.action), action);
    return row;
}

int CHotPlug::EnumOnLineDevFromUdev(std::vector<tag_dev_online_node>& out)
{
    // A fresh udev context, separate from the monitor's, is made and released within this call, so
    // enumeration does not depend on SetupMonitor.
    udev* ctx = udev_new();
    if (ctx == nullptr) {
        puts("Can't create udev");
        return -1;
    }
    udev_enumerate* enumerate = udev_enumerate_new(ctx);
    if (enumerate == nullptr) {
        udev_unref(ctx);
        puts("Can't create udev");
        return -1;
    }
    udev_enumerate_add_match_subsystem(enumerate, "video4linux");
    std::string vendors;
    // One ID_VENDOR_ID match is added per supported vendor, and libudev accepts a device matching
    // any of them; the exact vid and pid check is left to NodeFromDevice.
    GetVendoridList(vendors);
    size_t start = 0;
    // Walks the comma-terminated list: with "3a5c,2b7e," the pieces are "3a5c" then "2b7e", and
    // the loop ends when no comma follows the last start.
    for (size_t comma = vendors.find(','); comma != std::string::npos;
         start = comma + 1, comma = vendors.find(',', start)) {
        udev_enumerate_add_match_property(enumerate, "ID_VENDOR_ID",
                                          vendors.substr(start, comma - start).c_str());
    }
    udev_enumerate_scan_devices(enumerate);

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        // List entries are syspaths; a device that has vanished meanwhile gives null and is
        // skipped.
        udev_device* dev = udev_device_new_from_syspath(ctx, udev_list_entry_get_name(entry));
        if (dev == nullptr) {
            continue;
        }
        printf("Device Node Path /dev: %s\n", PrintableText(udev_device_get_devnode(dev)));
        printf("Device devpath /dev: %s\n", PrintableText(udev_device_get_devpath(dev)));
        printf("Device subsystem /dev: %s\n", PrintableText(udev_device_get_subsystem(dev)));
        printf("Device devtype /dev: %s\n", PrintableText(udev_device_get_devtype(dev)));
        printf("Device syspath /dev: %s\n", PrintableText(udev_device_get_syspath(dev)));
        printf("Device sysname /dev: %s\n", PrintableText(udev_device_get_sysname(dev)));
        printf("Device get_sysnum /dev: %s\n", PrintableText(udev_device_get_sysnum(dev)));
        tag_dev_online_node node{};
        // Devices found by enumeration are reported with the action "add", as if they had just
        // arrived.
        if (NodeFromDevice(dev, "add", node) >= 0) {
            out.push_back(node);
            printf("DEVNAME(/dev):%s\n", node.devname);
        }
        udev_device_unref(dev);
    }
    udev_enumerate_unref(enumerate);
    udev_unref(ctx);
    // The count is out's whole size, so any entries the caller passed in count too;
    // StartHotplugMonitor passes an empty vector.
    return static_cast<int>(out.size());
}

bool CHotPlug::WaitForRelease()
{
    for (;;) {
        // Checked before each select, so a stop asked before the call returns false without
        // waiting.
        if (m_stop.load(std::memory_order_acquire)) {
            return false;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_releaseFd.get(), &readable);
        FD_SET(m_stopFd.get(), &readable);
        int maxFd = std::max(m_releaseFd.get(), m_stopFd.get());
        int n = select(maxFd + 1, &readable, nullptr, nullptr, nullptr);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            printf("hot-plug wait failure: %s\n", strerror(errno));
            return false;
        }
        // The stop is tested before the release, so a stop signalled together with a release still
        // wins.
        if (FD_ISSET(m_stopFd.get(), &readable) || m_stop.load(std::memory_order_acquire)) {
            return false;
        }
        if (FD_ISSET(m_releaseFd.get(), &readable)) {
            return true;
        }
    }
}

void* CHotPlug::StartHotplugMonitor(void* /*unused*/)
{
    // On a setup failure m_stop is cleared as well, so a stop asked meanwhile does not end the
    // next run at once.
    if (m_monitor == nullptr && SetupMonitor() < 0) {
        m_stop.store(false, std::memory_order_release);
        return nullptr;
    }
    // The thread blocks here until the program releases the first pass; a stop instead frees the
    // monitor and leaves m_running false.
    if (!WaitForRelease()) {
        ReleaseMonitor();
        m_stop.store(false, std::memory_order_release);
        return nullptr;
    }
    // Set only after the release, so IsRunning stays false while the thread is still waiting.
    m_running.store(true, std::memory_order_release);

    const int monitorFd = udev_monitor_get_fd(m_monitor);
    const int maxFd = std::max(monitorFd, m_stopFd.get());
    while (m_status >= 0 && !m_stop.load(std::memory_order_acquire)) {
        bool monitorReadable = false;
        // The first turn skips select and goes straight to enumeration with monitorReadable false.
        if (firstPass) {
            puts("+++++++++++++++++++++++++++++++=poweron+++++++++++++++++++++++++++=");
        } else {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(monitorFd, &readable);
            FD_SET(m_stopFd.get(), &readable);
            int n = select(maxFd + 1, &readable, nullptr, nullptr, nullptr);
            // With no timeout given, select returning 0 is not expected. EINTR restarts the turn,
            // while any other error makes m_status negative, which fails the while condition at
            // the next check.
            if (n <= 0) {
                puts("monitor time out");
                if (n < 0 && errno != EINTR) {
                    // A broken descriptor would fail again at once: end the
                    // loop rather than spin.
                    printf("monitor select failure: %s\n", strerror(errno));
                    m_status = -1;
                }
                continue;
            }
            // A stop breaks out even when a device event is pending at the same time.
            if (FD_ISSET(m_stopFd.get(), &readable)) {
                break;
            }
            monitorReadable = FD_ISSET(monitorFd, &readable);
        }

        std::vector<tag_dev_online_node> nodes;
        if (firstPass) {
            firstPass = false;
            // firstPass is cleared before enumerating, so a failed or empty enumeration is not
            // retried; later turns wait on events.
            if (EnumOnLineDevFromUdev(nodes) <= 0) {
                continue;
            }
        } else {
            if (!monitorReadable) {
                continue;
            }
            // One queued event is received per turn; further events leave the socket readable for
            // the next select.
            udev_device* dev = udev_monitor_receive_device(m_monitor);
            if (dev == nullptr) {
                continue;
            }
            const char* action = udev_device_get_action(dev);
            tag_dev_online_node node{};
            // Events with no action are dropped; otherwise the node's action is udev's own text,
            // e.g. "add" or "remove".
            if (action != nullptr && NodeFromDevice(dev, action, node) >= 0) {
                nodes.push_back(node);
                printf("find  actions:%s\n", node.action);
            }
            udev_device_unref(dev);
        }
        puts("+++++++++++++++++++++++++++++++find device+++++++++++++++++++++++++++=");
        for (tag_dev_online_node& node : nodes) {
            // Each node is passed to the callback on this thread, one after another, with no lock
            // held.
            CheckMorvDevice(node);
        }
    }

    // Ending the loop frees the monitor and clears both flags. Another start finds m_monitor null
    // and calls SetupMonitor itself.
    ReleaseMonitor();
    m_stop.store(false, std::memory_order_release);
    m_running.store(false, std::memory_order_release);
    return nullptr;
}
