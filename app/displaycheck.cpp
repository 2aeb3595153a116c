#include "displaycheck.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace {
// The platform plugin Qt will load: "-platform NAME" on the command line wins
// over QT_QPA_PLATFORM; neither means X11.
std::string PlatformName(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return argv[i + 1];
    }
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env != nullptr ? env : "";
}
} // namespace

DisplayCheck::DisplayCheck(int argc, char** argv)
{
    const std::string platform = PlatformName(argc, argv);
    if (!platform.empty() && platform.compare(0, 3, "xcb") != 0)
        return;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        m_missing =
            "solvane-plimo-base: no display found (DISPLAY is not set); start it in a desktop session";
        return;
    }
    // Connecting is the only sure test: a DISPLAY whose server is gone or
    // refuses us makes Qt abort just the same.
    m_display = XOpenDisplay(name);
    if (m_display == nullptr) {
        m_missing = std::string("solvane-plimo-base: no display found (cannot open display ") + name +
                    "); start it in a desktop session";
        return;
    }
    // A viewer started by the program must not inherit the held connection.
    fcntl(ConnectionNumber(m_display), F_SETFD, FD_CLOEXEC);
}

DisplayCheck::~DisplayCheck()
{
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}
