// The OFD bridge that the writer under test loads: one of the test bridges
// built beside the tests (see ofdbridge/tests), or any path.
#pragma once

#include <string>

extern std::string g_testBridgePath;

inline std::string TestBridge(const std::string& variant)
{
    return std::string(TEST_BRIDGES_DIR) + "/" + variant + "/libOfdBridge.so";
}
