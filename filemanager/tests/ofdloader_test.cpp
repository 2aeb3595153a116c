// The OFD bridge loader against the test bridges.
#include "cofdsuwellloader.h"
#include "testbridgepath.h"
#include "testfs.h"

#include <gtest/gtest.h>

namespace {

// The exact text the loader prints when it runs the bridge's uninit, counted to see how many times
// uninit ran.
const char* const kUninitLines = "\n\n==============[start func:morv_uninit_suwell_ofd]===========\n\n"
                                 "\n\n=======[morv do not dlclose libSuwellConvert!]\n\n==========="
                                 "\n\n==============[over func:morv_uninit_suwell_ofd]===========\n\n";

// Counts occurrences, overlapping ones included, because each search resumes one byte after the
// last match: "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// What loading and one conversion do with each bridge, and what the loader's
// release prints.
TEST(OfdLoader, LoadAndConvertPerBridge)
{
    struct Case
    {
        const char* name;
        std::string bridge;
        bool loads;
        // What PdftoOfd must answer: 1 when the document was written, 0 otherwise.
        int conversion;
        bool closedOnFailure; // init ran and failed: uninit and close at once
    };
    // Each case names a bridge path; "not a bridge" points at a kit library instead of a
    // TestBridge path, so it does not load.
    const std::vector<Case> cases = {
        {"bridge absent", TestBridge("missing-folder"), false, 0, false},
        {"not a bridge", std::string(TEST_KITS_DIR) + "/full/libSuwellConvert.so", false, 0, false},
        {"kit absent", TestBridge("absent"), false, 0, true},
        {"kit without ImagetoOfd", TestBridge("no-imagetoofd"), false, 0, true},
        {"kit without PdftoOfd", TestBridge("no-pdftoofd"), false, 0, true},
        {"kit without OfdtoImage", TestBridge("no-ofdtoimage"), false, 0, true},
        {"conversion failing", TestBridge("failing"), true, 0, false},
        {"full", TestBridge("full"), true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_testBridgePath = c.bridge;
        testfs::ScratchDir dir;
        const std::string ofd = dir / "out.ofd";
        testing::internal::CaptureStdout();
        {
            COFD_SuWell_Loader loader;
            // PdftoOfd runs first and loads the bridge itself; LoadLib afterwards reports whether
            // loading succeeds.
            EXPECT_EQ(loader.PdftoOfd("in.pdf", ofd.c_str()), c.conversion);
            EXPECT_EQ(loader.LoadLib(), c.loads);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testfs::exists(ofd), c.conversion == 1);
        // rfind at position 0 tests that the output starts with this text.
        EXPECT_EQ(out.rfind("1\nload suwell :", 0), 0u) << out;
        if (c.name == std::string("bridge absent")) {
            EXPECT_NE(out.find("load suwell :" + c.bridge + ": cannot open shared object file"),
                      std::string::npos)
                << out;
        }
        EXPECT_EQ(Count(out, "load suwell success"), c.loads ? 1u : 0u) << out;
        // Uninit runs once per load that reached init, the close once per open.
        const size_t inits = c.loads ? 1 : (c.closedOnFailure ? 2 : 0);
        // The closedOnFailure cases expect two, one for each of the two calls that try to load.
        EXPECT_EQ(Count(out, kUninitLines), inits) << out;
        // An absent bridge is never opened, so nothing is closed.
        const size_t opens = c.name == std::string("bridge absent") ? 0 : (c.closedOnFailure ? 2 : 1);
        EXPECT_EQ(Count(out, "free suwell success\n"), opens) << out;
    }
}

// A loaded bridge is not loaded again, and is released once.
TEST(OfdLoader, LoadsOnceAndReleasesOnce)
{
    g_testBridgePath = TestBridge("full");
    testfs::ScratchDir dir;
    testing::internal::CaptureStdout();
    {
        COFD_SuWell_Loader loader;
        EXPECT_EQ(loader.PdftoOfd("a.pdf", (dir / "a.ofd").c_str()), 1);
        EXPECT_EQ(loader.PdftoOfd("b.pdf", (dir / "b.ofd").c_str()), 1);
        loader.FreeLib();
        loader.FreeLib(); // nothing open any more: prints nothing
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The second conversion reuses the loaded bridge: one load in all.
    EXPECT_EQ(Count(out, "load suwell :"), 1u) << out;
    EXPECT_EQ(Count(out, "load suwell success"), 1u) << out;
    EXPECT_EQ(Count(out, kUninitLines), 1u) << out;
    EXPECT_EQ(Count(out, "free suwell success"), 1u) << out;
    // Uninit must print before the library is closed.
    EXPECT_LT(out.find(kUninitLines), out.find("free suwell success")) << out;
    // The full bridge writes "converted " and the source name into the output.
    EXPECT_EQ(testfs::readFile(dir / "b.ofd"), "converted b.pdf");
}
