#pragma once

#include <string>

// Where the bridge under test loads its kit from.
extern std::string g_testKitPath;
