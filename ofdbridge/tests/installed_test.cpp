// The installed bridge with the installed kit, loaded as the image file
// manager loads them.
#include "dynamiclibrary.h"
#include "ofdreader.h"
#include "solvane_paths.h"
#include "testfs.h"
#include "testpdf.h"

#include <gtest/gtest.h>

TEST(InstalledOfdBridge, ConvertsThroughTheKit)
{
    solvane::DynamicLibrary bridge;
    // The bridge is loaded from its installed path, as the host loads it, and must export the
    // three calls and m_SuwellOF.
    ASSERT_TRUE(bridge.Open(SOLVANE_OFD_BRIDGE_PATH)) << bridge.Error();
    int (*init)() = nullptr;
    int (*uninit)() = nullptr;
    int (*convert)(char*, char*) = nullptr;
    ASSERT_TRUE(bridge.Resolve("morv_init_suwell_ofd", init));
    ASSERT_TRUE(bridge.Resolve("morv_uninit_suwell_ofd", uninit));
    ASSERT_TRUE(bridge.Resolve("morv_suwell_PdftoOfd", convert));
    ASSERT_NE(bridge.Symbol("m_SuwellOF"), nullptr);

    // 0 is BRIDGE_LOAD_OK: the installed kit opened and all its entry points resolved.
    ASSERT_EQ(init(), 0);
    testfs::ScratchDir dir;
    const std::string jpeg = kittest::MakeJpeg(90, 120, 3, 11);
    ASSERT_TRUE(kittest::WritePdf(dir / "in.pdf", {{kittest::PageKind::FullJpeg, 90, 120, jpeg}}));
    std::string src = dir / "in.pdf", dest = dir / "out.ofd", absent = dir / "absent.pdf",
                dest2 = dir / "none.ofd";
    // The kit answers 1 for a written document; a missing source answers 0 and must leave no
    // output file.
    EXPECT_EQ(convert(src.data(), dest.data()), 1);
    EXPECT_EQ(convert(absent.data(), dest2.data()), 0);
    EXPECT_EQ(uninit(), 0);
    bridge.Close();

    EXPECT_FALSE(testfs::exists(dest2));
    ofdtest::OfdDocument doc;
    // An empty error text means the OFD parsed; its one page holds the same JPEG bytes that went
    // into the PDF.
    ASSERT_EQ(ofdtest::ReadOfd(dest, doc), "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].image == jpeg);
}
