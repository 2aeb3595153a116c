#include "ofdbridge.h"
#include "solvane_paths.h"

// Test builds of the bridge point it at kits of their own.
#ifndef OFDBRIDGE_KIT_PATH
#define OFDBRIDGE_KIT_PATH SOLVANE_OFD_KIT_PATH
#endif

const char* OfdBridgeKitPath()
{
    return OFDBRIDGE_KIT_PATH;
}
