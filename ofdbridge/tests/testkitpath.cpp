// The bridge's kit path in the tests: whichever stand-in kit a test chose.
#include "testkitpath.h"

#include "ofdbridge.h"

std::string g_testKitPath;

const char* OfdBridgeKitPath()
{
    return g_testKitPath.c_str();
}
