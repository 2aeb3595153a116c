// Runs under the launcher in the launcher test: reports what udev and V4L2
// show of the simulated camera, line by line on stdout, until stdin closes.
#include <libudev.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Returns the udev property, or "-" when it is unset, so printf never gets a null pointer for %s
// and a missing property prints as a dash.
const char* prop(udev_device* d, const char* name)
{
    const char* v = udev_device_get_property_value(d, name);
    return v ? v : "-";
}

// Returns 0 and fills card on success; otherwise returns the errno of the failed VIDIOC_QUERYCAP
// and leaves card as it was.
int queryCard(int fd, std::string& card)
{
    v4l2_capability cap{};
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0)
        return errno;
    card = reinterpret_cast<const char*>(cap.card);
    return 0;
}

} // namespace

int main()
{
    // Line buffering makes each report line leave at its newline even when stdout is a pipe, so
    // the reader sees "ready" and each event as soon as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    udev* u = udev_new();
    if (!u)
        return 1;
    udev_enumerate* e = udev_enumerate_new(u);
    udev_enumerate_add_match_subsystem(e, "video4linux");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
    {
        udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
        if (!d)
            continue;
        std::string links = prop(d, "DEVLINKS");
        // index0 prints 1 when the DEVLINKS text contains "video-index0" anywhere and 0 otherwise,
        // as the bool is promoted to int for %d.
        printf("device %s vid=%s pid=%s model=%s index0=%d\n", prop(d, "DEVNAME"), prop(d, "ID_VENDOR_ID"),
               prop(d, "ID_MODEL_ID"), prop(d, "ID_MODEL"), links.find("video-index0") != std::string::npos);
        udev_device_unref(d);
    }
    udev_enumerate_unref(e);

    // This descriptor stays open into the event loop, where a remove event queries it once more
    // and an add event reopens the node if it is closed.
    int fd = open("/dev/video0", O_RDWR | O_CLOEXEC);
    std::string card;
    if (fd < 0)
        printf("open errno=%d\n", errno);
    else if (int err = queryCard(fd, card))
        printf("querycap errno=%d\n", err);
    else
        printf("querycap card=%s\n", card.c_str());

    // The monitor is set up only after the enumeration and the first open, and "ready" is printed
    // after that, so events are reported only from that point on.
    udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
    if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
        printf("monitor failed\n");
        return 1;
    }
    printf("ready\n");
    int monFd = udev_monitor_get_fd(mon);
    int exitCode = 0;
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(0, &set);
        FD_SET(monFd, &set);
        if (select(monFd + 1, &set, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (FD_ISSET(0, &set)) {
            char buf[64] = {};
            // EOF or a read error on stdin ends the loop with exitCode still 0; a line "exit N"
            // ends it with status N; any other input is ignored.
            if (read(0, buf, sizeof buf - 1) <= 0)
                break;
            if (sscanf(buf, "exit %d", &exitCode) == 1)
                break;
        }
        if (!FD_ISSET(monFd, &set))
            continue;
        udev_device* d = udev_monitor_receive_device(mon);
        if (!d)
            continue;
        std::string action = udev_device_get_action(d) ? udev_device_get_action(d) : "-";
        printf("event %s %s vid=%s\n", action.c_str(), prop(d, "DEVNAME"), prop(d, "ID_VENDOR_ID"));
        // On remove, the still-open descriptor is queried again and the result printed (0 means
        // the query still succeeded), then closed; a later add with no open descriptor reopens the
        // node that event names.
        if (action == "remove" && fd >= 0) {
            printf("after-remove querycap errno=%d\n", queryCard(fd, card));
            close(fd);
            fd = -1;
        } else if (action == "add" && fd < 0) {
            fd = open(prop(d, "DEVNAME"), O_RDWR | O_CLOEXEC);
            printf("reopen %s\n", fd >= 0 && queryCard(fd, card) == 0 ? "ok" : "failed");
        }
        udev_device_unref(d);
    }
    if (fd >= 0)
        close(fd);
    udev_monitor_unref(mon);
    udev_unref(u);
    return exitCode;
}
