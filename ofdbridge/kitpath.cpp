#include "ofdbridge.h"
#include "solvane_paths.h"

const char* OfdBridgeKitPath()
{
    return SOLVANE_OFD_KIT_PATH;
}
