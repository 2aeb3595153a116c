// Alone in its file, so a test can link a bridge path of its own instead.
#include "cofdsuwellloader.h"
#include "solvane_paths.h"

const char* OfdBridgeLibraryPath()
{
    return SOLVANE_OFD_BRIDGE_PATH;
}
