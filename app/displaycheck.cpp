#include "displaycheck.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>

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

std::string MissingDisplayLine(int argc, char** argv)
{
    const std::string platform = PlatformName(argc, argv);
    if (!platform.empty() && platform.compare(0, 3, "xcb") != 0)
        return std::string();
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0')
        return "solvane-plimo-base: no display found (DISPLAY is not set); start it in a desktop session";
    // Connecting is the only sure test: a DISPLAY whose server is gone or
    // refuses us makes Qt abort just the same.
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return std::string("solvane-plimo-base: no display found (cannot open display ") + name +
               "); start it in a desktop session";
    XCloseDisplay(display);
    return std::string();
}
