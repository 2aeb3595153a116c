// Whether the program has a display to show its window on, asked before the
// application object is made: without one Qt aborts with a core dump and a
// hint to reinstall, which tells a user nothing.
#pragma once

#include <string>

// Empty when the window can be shown (or another platform than X11 was asked
// for, which Qt then checks itself); otherwise the one line to print.
std::string MissingDisplayLine(int argc, char** argv);
