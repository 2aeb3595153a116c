// Test helpers for the camera library's udev side: a umockdev testbed (the
// test binary runs under libumockdev-preload) with supported-camera fixtures,
// a recorder for the hot-plug callback, and the expected event texts.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace camtest {

// Fixture ids taken from the supported-device table: rows 0 and 1 share
// their vendor id, row 18 is the last one.
constexpr unsigned kVid = 0x3a5c;
constexpr unsigned kPid = 0x0101;
constexpr int kRow = 0;
constexpr unsigned kPid2 = 0x0102;
constexpr int kRow2 = 1;
constexpr unsigned kOtherVid = 0x27c8;
constexpr unsigned kOtherPid = 0x0b01;
constexpr int kOtherRow = 18;

inline std::string Hex4(unsigned v)
{
    char text[16];
    snprintf(text, sizeof(text), "%04x", v);
    return text;
}

inline std::string FirstNodeLinks(const std::string& id)
{
    return "/dev/v4l/by-id/usb-" + id + "-video-index0 /dev/v4l/by-path/pci-" + id + "-video-index0";
}

class Testbed
{
public:
    Testbed() : m_tb(umockdev_testbed_new())
    {
        // umockdev starts a helper thread with its first event; start it now
        // so that thread counts taken later see only the library's threads.
        g_free(umockdev_testbed_add_device(m_tb, "input", "warmup0", nullptr, nullptr, nullptr));
    }
    ~Testbed() { g_object_unref(m_tb); }
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // A video4linux device; an empty text leaves its property out.
    std::string Add(const std::string& sysname, const std::string& devname, const std::string& vid,
                    const std::string& pid, const std::string& model, const std::string& links)
    {
        std::vector<std::string> props = {"DEVNAME",     devname, "ID_VENDOR_ID", vid,
                                          "ID_MODEL_ID", pid,     "ID_MODEL",     model,
                                          "DEVLINKS",    links,   "SUBSYSTEM",    "video4linux"};
        std::vector<gchar*> raw;
        for (size_t i = 0; i + 1 < props.size(); i += 2) {
            if (!props[i + 1].empty()) {
                raw.push_back(const_cast<gchar*>(props[i].c_str()));
                raw.push_back(const_cast<gchar*>(props[i + 1].c_str()));
            }
        }
        raw.push_back(nullptr);
        gchar* noAttributes[] = {nullptr};
        gchar* syspath = umockdev_testbed_add_devicev(m_tb, "video4linux", sysname.c_str(), nullptr,
                                                      noAttributes, raw.data());
        std::string result = syspath ? syspath : "";
        g_free(syspath);
        return result;
    }

    // A device node /dev/<name> inside the testbed, where the preload sends
    // every access to that path. Answers the /dev path.
    std::string MakeNode(const std::string& name, mode_t mode)
    {
        const char* dir = getenv("UMOCKDEV_DIR");
        std::string devDir = std::string(dir ? dir : "/nonexistent") + "/dev";
        mkdir(devDir.c_str(), 0755);
        std::string path = devDir + "/" + name;
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, mode);
        if (fd >= 0) {
            close(fd);
        }
        chmod(path.c_str(), mode);
        return "/dev/" + name;
    }

    // A supported camera's first video node; umockdev sends its "add" event.
    std::string AddCamera(const std::string& sysname, const std::string& devname, unsigned vid = kVid,
                          unsigned pid = kPid, const std::string& model = "Doc_Cam")
    {
        return Add(sysname, devname, Hex4(vid), Hex4(pid), model, FirstNodeLinks(sysname));
    }

    void Uevent(const std::string& syspath, const char* action)
    {
        umockdev_testbed_uevent(m_tb, syspath.c_str(), action);
    }

    // Removing a device sends no event, so the "remove" event goes first.
    void Unplug(const std::string& syspath)
    {
        Uevent(syspath, "remove");
        umockdev_testbed_remove_device(m_tb, syspath.c_str());
    }

private:
    UMockdevTestbed* m_tb;
};

// Collects the texts given to the hot-plug callback.
class EventRecorder
{
public:
    void Record(char* json)
    {
        std::string text = json ? json : "(null)";
        free(json);
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(text);
        m_changed.notify_all();
    }
    // True when at least n events arrived within a generous bound.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= n; });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// The HotplugCBString of one event, as cJSON's formatted printer writes it.
inline std::string EventText(int index, unsigned vid, unsigned pid, const std::string& name,
                             const std::string& action)
{
    return "{\n\t\"index\":\t" + std::to_string(index) + ",\n\t\"vid\":\t" + std::to_string(vid) +
           ",\n\t\"pid\":\t" + std::to_string(pid) + ",\n\t\"name\":\t\"" + name + "\",\n\t\"action\":\t\"" +
           action + "\"\n}";
}

// Threads of this process with the given name (all threads for an empty one).
inline int ThreadCount(const std::string& name = "")
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::string comm;
            if (FILE* f = fopen(("/proc/self/task/" + std::string(entry->d_name) + "/comm").c_str(), "r")) {
                char text[64] = "";
                if (fgets(text, sizeof(text), f) != nullptr) {
                    comm = text;
                }
                fclose(f);
            }
            if (name.empty() || comm == name + "\n") {
                ++count;
            }
        }
        closedir(dir);
    }
    return count;
}

// The library's hot-plug thread names itself so.
constexpr const char* kHotplugThread = "morv-hotplug";

} // namespace camtest
