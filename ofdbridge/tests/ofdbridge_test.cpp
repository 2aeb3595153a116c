// The bridge against stand-in kits. The kit is never closed, so every case
// that loads a kit other than the full one runs in a child process of its own.
#include "ofdbridge.h"
#include "testfs.h"
#include "testkitpath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace {

// The object whose release a test watches, and how often it was released.
std::atomic<const void*> g_watched{nullptr};
std::atomic<int> g_watchedReleases{0};

std::string Kit(const std::string& variant)
{
    return std::string(STANDIN_KITS_DIR) + "/" + variant + "/libSuwellConvert.so";
}

// Runs body in a child whose standard output goes to the file output.
int InChildWithOutput(const std::string& output, const std::function<int()>& body)
{
    return testfs::inChild([&] {
        if (!std::freopen(output.c_str(), "w", stdout))
            return -999;
        const int result = body();
        std::fflush(stdout);
        return result;
    });
}

} // namespace

// Plain allocation, counting the releases of the watched object; a second
// release still reaches free, where the sanitizer build stops it.
void* operator new(size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

namespace {
void Release(void* p)
{
    if (p && p == g_watched.load())
        ++g_watchedReleases;
    std::free(p);
}
} // namespace

void operator delete(void* p) noexcept
{
    Release(p);
}

void operator delete(void* p, size_t) noexcept
{
    Release(p);
}

// Init results for every kit, and what a conversion does after that init.
TEST(OfdBridge, InitAndConversionPerKit)
{
    struct Case
    {
        const char* variant;
        int init;
        int conversion;
    };
    const Case cases[] = {
        {"absent", BRIDGE_LOAD_NO_KIT, 0},
        {"no-imagetoofd", BRIDGE_LOAD_NO_IMAGETOOFD, 0},
        {"no-pdftoofd", BRIDGE_LOAD_NO_PDFTOOFD, 0},
        // PdftoOfd is resolved here, yet a failed load must not convert.
        {"no-ofdtoimage", BRIDGE_LOAD_NO_OFDTOIMAGE, 0},
        {"failing", BRIDGE_LOAD_OK, 0},
        {"full", BRIDGE_LOAD_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        testfs::ScratchDir dir;
        const std::string src = dir / "in put.pdf", dest = dir / "out.ofd";
        g_testKitPath = Kit(c.variant);
        int init = 99, conversion = 99;
        const int packed = InChildWithOutput(dir / "stdout", [&] {
            const int i = morv_init_suwell_ofd();
            const int k =
                morv_suwell_PdftoOfd(const_cast<char*>(src.c_str()), const_cast<char*>(dest.c_str()));
            return (i + 10) * 10 + k;
        });
        init = packed / 10 - 10;
        conversion = packed % 10;
        EXPECT_EQ(init, c.init);
        EXPECT_EQ(conversion, c.conversion);
        EXPECT_EQ(testfs::exists(dest), c.conversion == 1);
        if (c.conversion == 1) {
            EXPECT_EQ(testfs::readFile(dest), "converted " + src);
        }

        const std::string out = testfs::readFile(dir / "stdout");
        EXPECT_NE(out.find("OfdBridge:----srcpdf = " + src + ", destofd = " + dest + "\n"), std::string::npos)
            << out;
        const std::string openError =
            "suwell so open Error: [" + Kit(c.variant) + ": cannot open shared object";
        EXPECT_EQ(out.find(openError) != std::string::npos, c.init == BRIDGE_LOAD_NO_KIT) << out;
    }
}

// Uninit prints its three lines, answers 0 and leaves the kit loaded; the
// next init finds it in the process and works.
TEST(OfdBridge, UninitKeepsTheKit)
{
    g_testKitPath = Kit("full");
    ASSERT_EQ(morv_init_suwell_ofd(), BRIDGE_LOAD_OK);
    ASSERT_NE(m_SuwellOF, nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ(morv_uninit_suwell_ofd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n==============[start func:morv_uninit_suwell_ofd]===========\n\n"
              "\n\n=======[morv do not dlclose libSuwellConvert!]\n\n==========="
              "\n\n==============[over func:morv_uninit_suwell_ofd]===========\n\n");
    EXPECT_EQ(m_SuwellOF, nullptr);
    void* still = dlopen(Kit("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "the kit was unloaded";
    if (still)
        dlclose(still); // only the reference just taken

    // After uninit nothing converts; a new init brings the conversion back.
    testfs::ScratchDir dir;
    const std::string dest = dir / "out.ofd";
    char src[] = "in.pdf";
    EXPECT_EQ(morv_suwell_PdftoOfd(src, const_cast<char*>(dest.c_str())), 0);
    EXPECT_FALSE(testfs::exists(dest));
    ASSERT_EQ(morv_init_suwell_ofd(), BRIDGE_LOAD_OK);
    EXPECT_EQ(morv_suwell_PdftoOfd(src, const_cast<char*>(dest.c_str())), 1);
    EXPECT_EQ(testfs::readFile(dest), "converted in.pdf");
    morv_uninit_suwell_ofd();
}

// A second init releases the earlier object once and keeps the kit usable;
// uninit releases the current one once, and an uninit more releases nothing.
TEST(OfdBridge, InitAgainReleasesTheEarlierObject)
{
    g_testKitPath = Kit("full");
    ASSERT_EQ(morv_init_suwell_ofd(), BRIDGE_LOAD_OK);
    g_watched = m_SuwellOF;
    g_watchedReleases = 0;
    ASSERT_EQ(morv_init_suwell_ofd(), BRIDGE_LOAD_OK);
    EXPECT_EQ(g_watchedReleases, 1) << "the earlier bridge object was not released";
    ASSERT_NE(m_SuwellOF, nullptr);
    EXPECT_TRUE(m_SuwellOF->Ready());
    testfs::ScratchDir dir;
    const std::string dest = dir / "out.ofd";
    char src[] = "x.pdf";
    EXPECT_EQ(morv_suwell_PdftoOfd(src, const_cast<char*>(dest.c_str())), 1);

    g_watched = m_SuwellOF;
    g_watchedReleases = 0;
    morv_uninit_suwell_ofd();
    morv_uninit_suwell_ofd();
    EXPECT_EQ(g_watchedReleases, 1);
    g_watched = nullptr;
}

TEST(OfdBridge, ConversionWithoutInitConvertsNothing)
{
    ASSERT_EQ(m_SuwellOF, nullptr);
    testfs::ScratchDir dir;
    const std::string dest = dir / "out.ofd";
    char src[] = "x.pdf";
    EXPECT_EQ(morv_suwell_PdftoOfd(src, const_cast<char*>(dest.c_str())), 0);
    EXPECT_EQ(morv_suwell_PdftoOfd(nullptr, nullptr), 0);
    EXPECT_FALSE(testfs::exists(dest));
}

TEST(OfdBridge, UnprovidedCallsAnswerMinusOne)
{
    for (int (*call)() : {morv_fofd_Setting, morv_fofd_AddPage, morv_fofd_EndSave})
        EXPECT_EQ(call(), -1);
}
