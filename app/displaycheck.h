// Whether the program has a display to show its window on, asked before the
// application object is made: without one Qt aborts with a core dump and a
// hint to reinstall, which tells a user nothing.
#pragma once

#include <string>

struct _XDisplay;

class DisplayCheck
{
public:
    // Connects to the X display unless another platform than X11 was asked
    // for (Qt then checks it itself).
    DisplayCheck(int argc, char** argv);
    // The connection is held until here, after the application object: a
    // server that resets when its last client leaves (Xvfb does) must not be
    // resetting while Qt connects.
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Empty when the window can be shown; otherwise the one line to print.
    const std::string& MissingLine() const { return m_missing; }

private:
    _XDisplay* m_display = nullptr;
    std::string m_missing;
};
