// Runs a command with simulated document cameras attached: a umockdev testbed
// in which udev sees each camera (a USB device with a video4linux node), and
// the simcam preload that answers V4L2 on the node. Commands read from a FIFO
// pull a camera out and plug it back while the command runs.
#include <umockdev.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Read by childEnvironment, which copies the host's environment into the child's.
extern char** environ;

namespace {

// One simulated camera: USB ids and model for the udev testbed, the node or nodes the preload
// answers, and the sysfs paths the testbed returned, which unplug needs to send remove events and
// delete the entries.
struct Camera
{
    unsigned vid = 0x3a5c;
    unsigned pid = 0x0101;
    std::string model = "Document Camera";
    std::string devnode;
    std::string metaDevnode;                  // the metadata node a UVC camera has beside its capture node
    std::string usbPath, videoPath, metaPath; // sysfs paths while plugged
    bool plugged = false;
};

// Filled by parseOptions; command holds the words after "--" followed by a null pointer, so its
// data can go straight to posix_spawnp as argv.
struct Options
{
    std::vector<Camera> cameras;
    std::string control;
    std::string commands;
    std::string formats;
    bool unplugged = false;
    bool oneNode = false;
    bool verbose = false;
    std::vector<char*> command;
};

// Zero until the command has been spawned, so a signal that arrives earlier is not forwarded;
// sig_atomic_t because the signal handler reads it.
volatile sig_atomic_t g_child = 0;

// Relays a termination signal to the command instead of letting it end the host, so the host keeps
// waiting and can still return the command's status.
void forwardSignal(int sig)
{
    if (g_child > 0)
        kill(g_child, sig);
}

void usage()
{
    fprintf(stderr, "usage: simcam-host [--camera VID:PID[:MODEL[:/dev/videoN]]]... [--control FIFO]\n"
                    "                   [--unplugged] [--formats SPEC] [--commands 'CMD;CMD'] [--verbose]\n"
                    "                   -- COMMAND [ARGS...]\n");
}

// Splits VID:PID[:MODEL[:NODE]] at colons; VID and PID are hexadecimal and must parse to their
// end. Without NODE the camera gets /dev/video(number*2), leaving the odd minor for its metadata
// node: the third camera (number 2) gets /dev/video4, its metadata node /dev/video5. An empty
// MODEL keeps the default.
bool parseCamera(const std::string& spec, Camera& cam, size_t number)
{
    std::vector<std::string> parts;
    std::stringstream in(spec);
    std::string part;
    while (std::getline(in, part, ':'))
        parts.push_back(part);
    if (parts.size() < 2)
        return false;
    char* end = nullptr;
    cam.vid = unsigned(strtoul(parts[0].c_str(), &end, 16));
    if (*end)
        return false;
    cam.pid = unsigned(strtoul(parts[1].c_str(), &end, 16));
    if (*end)
        return false;
    if (parts.size() > 2 && !parts[2].empty())
        cam.model = parts[2];
    cam.devnode = parts.size() > 3 ? parts[3] : "/dev/video" + std::to_string(number * 2);
    // Any node outside /dev/video is refused, because minors are later read from the digits after
    // that prefix.
    return cam.devnode.rfind("/dev/video", 0) == 0;
}

bool parseOptions(int argc, char** argv, Options& o)
{
    // i outlives the option loop so the command loop below starts just after "--".
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value; fails when the option is the last
        // argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--camera") {
            Camera cam;
            // The current count numbers the cameras 0, 1, 2... for the default node names.
            if (!value(v) || !parseCamera(v, cam, o.cameras.size()))
                return false;
            o.cameras.push_back(cam);
        } else if (a == "--control") {
            if (!value(o.control))
                return false;
        } else if (a == "--commands") {
            if (!value(o.commands))
                return false;
        } else if (a == "--formats") {
            if (!value(o.formats))
                return false;
        } else if (a == "--unplugged") {
            o.unplugged = true;
        } else if (a == "--one-node") {
            o.oneNode = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            // Any unknown word fails, so the command must follow "--".
            return false;
        }
    }
    for (; i < argc; ++i)
        o.command.push_back(argv[i]);
    o.command.push_back(nullptr);
    // No --camera: one camera with the default ids and model on /dev/video0.
    if (o.cameras.empty()) {
        o.cameras.emplace_back();
        o.cameras[0].devnode = "/dev/video0";
    }
    if (!o.oneNode)
        for (Camera& c : o.cameras)
            c.metaDevnode = "/dev/video" + std::to_string(atoi(c.devnode.c_str() + strlen("/dev/video")) + 1);
    // The list always ends with the null pointer, so more than one entry means a command was
    // given.
    return o.command.size() > 1;
}

// Four lowercase hex digits, zero-padded as sysfs shows ids: 0x101 gives "0101", 0x3a5c gives
// "3a5c".
std::string hex4(unsigned v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

// Replaces spaces, commas and slashes so the model can go into udev properties, the serial and
// by-id link names: "Document Camera" gives "Document_Camera".
std::string underscored(std::string s)
{
    for (char& c : s)
        if (c == ' ' || c == ',' || c == '/')
            c = '_';
    return s;
}

// Owns the umockdev testbed and the control file in its root; plug and unplug keep the preload
// (through lines appended to that file) and udev (through the testbed) in step for each camera.
class Host
{
public:
    explicit Host(Options& o) : o_(o) {}
    ~Host()
    {
        if (tb_)
            g_object_unref(tb_);
    }

    // The control file is created empty before any camera is plugged, because plug appends to it
    // and the child is later pointed at it through SIMCAM_CONTROL.
    bool start()
    {
        tb_ = umockdev_testbed_new();
        if (!tb_)
            return false;
        gchar* root = umockdev_testbed_get_root_dir(tb_);
        root_ = root;
        g_free(root);
        controlFile_ = root_ + "/simcam-control";
        FILE* f = fopen(controlFile_.c_str(), "w");
        if (!f)
            return false;
        fclose(f);
        for (size_t i = 0; i < o_.cameras.size(); ++i)
            if (!o_.unplugged)
                plug(i);
        return true;
    }

    // Does nothing for a camera already plugged. The preload learns first, so the node opens by
    // the time udev announces it; then the USB parent is added, then the video node or nodes as
    // its children. Port i+1 names the device 1-N and gives its devnum.
    void plug(size_t i)
    {
        Camera& c = o_.cameras[i];
        if (c.plugged)
            return;
        appendControl(c.devnode + " plug");
        if (!c.metaDevnode.empty())
            appendControl(c.metaDevnode + " plug");
        std::string port = std::to_string(i + 1);
        std::string usbName = "1-" + port;
        std::string vid = hex4(c.vid), pid = hex4(c.pid);
        std::string serial = "Solvane_" + underscored(c.model) + "_" + std::to_string(i);
        // Sysfs attributes come first, ended by a null pointer, then udev properties, ended by
        // another.
        gchar* usb = umockdev_testbed_add_device(
            tb_, "usb", usbName.c_str(), nullptr, "idVendor", vid.c_str(), "idProduct", pid.c_str(),
            "product", c.model.c_str(), "manufacturer", "Solvane", "busnum", "1", "devnum", port.c_str(),
            "speed", "480", nullptr, "DEVTYPE", "usb_device", "ID_VENDOR_ID", vid.c_str(), "ID_MODEL_ID",
            pid.c_str(), "ID_MODEL", underscored(c.model).c_str(), "ID_BUS", "usb", nullptr);
        c.videoPath = addVideoNode(c, usb, c.devnode, 0, serial, port);
        if (!c.metaDevnode.empty())
            c.metaPath = addVideoNode(c, usb, c.metaDevnode, 1, serial, port);
        // A failed add yields null; the path is then kept empty.
        c.usbPath = usb ? usb : "";
        g_free(usb);
        c.plugged = true;
        if (o_.verbose)
            fprintf(stderr, "simcam-host: plugged %s (%s:%s)\n", c.devnode.c_str(), vid.c_str(), pid.c_str());
    }

    // One video4linux node of a camera, with the udev properties of a UVC node;
    // index 0 is the capture node, index 1 the metadata node.
    std::string addVideoNode(const Camera& c, const char* usb, const std::string& devnode, int index,
                             const std::string& serial, const std::string& port)
    {
        // Minor from the digits after /dev/video; 81 is the video4linux character major.
        int minor = atoi(devnode.c_str() + strlen("/dev/video"));
        std::string vid = hex4(c.vid), pid = hex4(c.pid);
        std::string suffix = "-video-index" + std::to_string(index);
        // by-path and by-id links, told apart by the -video-indexN suffix.
        std::string links = "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:" + port + ":1.0" + suffix +
                            " /dev/v4l/by-id/usb-" + serial + suffix;
        std::string dev = "81:" + std::to_string(minor);
        std::string name = devnode.substr(strlen("/dev/"));
        gchar* path = umockdev_testbed_add_device(
            tb_, "video4linux", name.c_str(), usb, "name", c.model.c_str(), "index",
            std::to_string(index).c_str(), "dev", dev.c_str(), nullptr, "DEVNAME", devnode.c_str(), "MAJOR",
            "81", "MINOR", std::to_string(minor).c_str(), "ID_VENDOR_ID", vid.c_str(), "ID_MODEL_ID",
            pid.c_str(), "ID_MODEL", underscored(c.model).c_str(), "ID_MODEL_ENC", c.model.c_str(),
            "ID_VENDOR", "Solvane", "ID_SERIAL", serial.c_str(), "ID_BUS", "usb", "ID_USB_INTERFACES",
            ":0e0100:0e0200:", "ID_V4L_VERSION", "2", "ID_V4L_CAPABILITIES", index == 0 ? ":capture:" : ":",
            "ID_V4L_PRODUCT", c.model.c_str(), "DEVLINKS", links.c_str(), nullptr);
        std::string out = path ? path : "";
        g_free(path);
        return out;
    }

    void unplug(size_t i)
    {
        Camera& c = o_.cameras[i];
        if (!c.plugged)
            return;
        // The node dies at once; udev learns of it a moment later, as with a real cable.
        appendControl(c.devnode + " unplug");
        if (!c.metaDevnode.empty())
            appendControl(c.metaDevnode + " unplug");
        // Remove events go out while the sysfs entries still exist.
        umockdev_testbed_uevent(tb_, c.videoPath.c_str(), "remove");
        if (!c.metaPath.empty())
            umockdev_testbed_uevent(tb_, c.metaPath.c_str(), "remove");
        umockdev_testbed_uevent(tb_, c.usbPath.c_str(), "remove");
        // Children first: their class links go only this way.
        umockdev_testbed_remove_device(tb_, c.videoPath.c_str());
        if (!c.metaPath.empty())
            umockdev_testbed_remove_device(tb_, c.metaPath.c_str());
        umockdev_testbed_remove_device(tb_, c.usbPath.c_str());
        // Only metaPath is cleared; the next plug overwrites videoPath and usbPath.
        c.metaPath.clear();
        c.plugged = false;
        if (o_.verbose)
            fprintf(stderr, "simcam-host: unplugged %s\n", c.devnode.c_str());
    }

    void change(size_t i)
    {
        Camera& c = o_.cameras[i];
        // Only the capture node gets the change event, and only while plugged.
        if (c.plugged)
            umockdev_testbed_uevent(tb_, c.videoPath.c_str(), "change");
    }

    // "plug [N]", "unplug [N]", "change [N]" (N: camera number from 0, default
    // all); any other line goes to the simulated devices as a command.
    void command(const std::string& line)
    {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word.empty())
            return;
        // Any other line reaches the preload unchanged, device prefix included.
        if (word != "plug" && word != "unplug" && word != "change") {
            appendControl(line);
            return;
        }
        // -1, or any negative number, selects every camera.
        long only = -1;
        in >> only;
        for (size_t i = 0; i < o_.cameras.size(); ++i) {
            if (only >= 0 && size_t(only) != i)
                continue;
            if (word == "plug")
                plug(i);
            else if (word == "unplug")
                unplug(i);
            else
                change(i);
        }
    }

    // Opens, appends and closes per line, so each line is written out whole before the preload
    // reads it; a line is dropped when the file cannot be opened.
    void appendControl(const std::string& line)
    {
        FILE* f = fopen(controlFile_.c_str(), "a");
        if (!f)
            return;
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }

    // Copies the host's environment without LD_PRELOAD or any SIMCAM_ variable, then sets its own:
    // the preload list (simcam before umockdev, optionally after SIMCAM_EXTRA_PRELOAD), every node
    // in SIMCAM_DEVICES, and startup commands. For one default camera started with --unplugged
    // these are "/dev/video1 metadata 1;/dev/video0 unplug;/dev/video1 unplug;".
    std::vector<std::string> childEnvironment() const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            if (s.rfind("LD_PRELOAD=", 0) == 0 || s.rfind("SIMCAM_", 0) == 0)
                continue;
            env.push_back(s);
        }
        std::string preload = std::string(SIMCAM_LIBRARY) + ":" + UMOCKDEV_PRELOAD_LIBRARY;
        const char* first = getenv("SIMCAM_EXTRA_PRELOAD");
        if (first && *first)
            preload = std::string(first) + ":" + preload;
        env.push_back("LD_PRELOAD=" + preload);
        std::string devices;
        for (const Camera& c : o_.cameras) {
            devices += (devices.empty() ? "" : ",") + c.devnode;
            if (!c.metaDevnode.empty())
                devices += "," + c.metaDevnode;
        }
        env.push_back("SIMCAM_DEVICES=" + devices);
        env.push_back("SIMCAM_CONTROL=" + controlFile_);
        env.push_back("SIMCAM_CARD=" + o_.cameras[0].model);
        if (!o_.formats.empty())
            env.push_back("SIMCAM_FORMATS=" + o_.formats);
        std::string commands;
        for (const Camera& c : o_.cameras) {
            if (!c.metaDevnode.empty())
                commands += c.metaDevnode + " metadata 1;";
            if (!c.plugged) {
                commands += c.devnode + " unplug;";
                if (!c.metaDevnode.empty())
                    commands += c.metaDevnode + " unplug;";
            }
        }
        // The user's commands come last, after the ones that mark metadata nodes and unplugged
        // cameras.
        commands += o_.commands;
        if (!commands.empty())
            env.push_back("SIMCAM_COMMANDS=" + commands);
        // SIMCAM_LOG is added back after the SIMCAM_ filter above dropped it.
        for (const char* keep : {"SIMCAM_LOG"})
            if (getenv(keep))
                env.push_back(std::string(keep) + "=" + getenv(keep));
        return env;
    }

    const std::string& root() const { return root_; }

private:
    Options& o_;
    UMockdevTestbed* tb_ = nullptr;
    std::string root_;
    std::string controlFile_;
};

// Creates the FIFO when the path is missing, setting created so main removes it on exit; an
// existing path that is not a FIFO fails with EINVAL. O_NONBLOCK lets main drain it until no data
// is left.
int openControlFifo(const std::string& path, bool& created)
{
    created = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (mkfifo(path.c_str(), 0600) != 0)
            return -1;
        created = true;
    } else if (!S_ISFIFO(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Read and write, so that the FIFO never reports end of file between writers.
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

int main(int argc, char** argv)
{
    // The testbed checks its own /sys through umockdev's preload: run under it.
    const char* preload = getenv("LD_PRELOAD");
    // The check keeps the re-executed process from re-executing again; execv of /proc/self/exe
    // keeps the same arguments.
    if (!preload || !strstr(preload, "libumockdev-preload")) {
        std::string value = UMOCKDEV_PRELOAD_LIBRARY;
        if (preload && *preload)
            value += std::string(":") + preload;
        setenv("LD_PRELOAD", value.c_str(), 1);
        execv("/proc/self/exe", argv);
        perror("simcam-host: re-executing under the umockdev preload");
        return 1;
    }
    Options o;
    if (!parseOptions(argc, argv, o)) {
        usage();
        return 2;
    }
    Host host(o);
    if (!host.start()) {
        fprintf(stderr, "simcam-host: cannot create the udev testbed\n");
        return 1;
    }
    bool fifoCreated = false;
    int fifo = -1;
    if (!o.control.empty()) {
        fifo = openControlFifo(o.control, fifoCreated);
        if (fifo < 0) {
            fprintf(stderr, "simcam-host: cannot open control FIFO %s: %s\n", o.control.c_str(),
                    strerror(errno));
            return 1;
        }
    }

    // envp points into the strings of env, so env must live until the spawn.
    std::vector<std::string> env = host.childEnvironment();
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);

    // sa_flags stays zero, so poll and waitpid can return EINTR when a signal is forwarded; the
    // loop treats that as a reason to go round again.
    struct sigaction sa
    {
    };
    sa.sa_handler = forwardSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &sa, nullptr);

    pid_t child = 0;
    // posix_spawnp searches PATH and returns the error number instead of setting errno; 127 is the
    // shell's code for a command that cannot run.
    int rc = posix_spawnp(&child, o.command[0], nullptr, nullptr, o.command.data(), envp.data());
    if (rc != 0) {
        fprintf(stderr, "simcam-host: cannot start %s: %s\n", o.command[0], strerror(rc));
        return 127;
    }
    g_child = child;
    // The pidfd turns readable when the command exits. If pidfd_open fails, poll skips the
    // negative descriptor and times out every 100 ms, so waitpid is still tried.
    int pidfd = int(syscall(SYS_pidfd_open, child, 0));

    std::string pending;
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {fifo, POLLIN, 0}};
        int n = poll(fds, fifo >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 100);
        if (n < 0 && errno != EINTR)
            break;
        // Reads until the FIFO is empty and runs each complete line; a partial line waits in
        // pending for its newline.
        if (fifo >= 0 && n > 0 && (fds[1].revents & POLLIN)) {
            char buf[1024];
            ssize_t got;
            while ((got = read(fifo, buf, sizeof buf)) > 0)
                pending.append(buf, size_t(got));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                host.command(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
        }
        // WNOHANG only checks; the loop ends when the command has exited or waitpid fails for
        // another reason than EINTR.
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            break;
    }
    if (fifo >= 0)
        close(fifo);
    if (fifoCreated)
        unlink(o.control.c_str());
    // A normal exit passes the command's code on; death by signal gives 128 plus the signal
    // number, as a shell reports it.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}
