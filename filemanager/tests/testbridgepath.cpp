// Replaces the file manager's bridge path in the tests that link this file.
#include "testbridgepath.h"

#include "cofdsuwellloader.h"

std::string g_testBridgePath;

const char* OfdBridgeLibraryPath()
{
    return g_testBridgePath.c_str();
}
