// One PDF document at a time in the process: documents made on several
// threads at once all come out whole, and a second document begun on the
// thread that holds the first is refused instead of waiting forever.
#include "cpdfwriter.h"
#include "morvhpdf.h"
#include "pdftestutil.h"
#include "pdftools.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testfs::ScratchDir;

TEST(PdfGuard, DocumentsOnSeveralThreadsAreEachWhole)
{
    ScratchDir dir;
    std::vector<std::string> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(pdftest::Jpeg(pages.back(), 300 + 40 * i, 200, 200, i));
    }
    const int kThreads = 4;
    const int kDocuments = 3;
    std::vector<int> results(kThreads * kDocuments, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int d = 0; d < kDocuments; ++d) {
                CPDFWriter writer;
                writer.SetFilePath(dir / ("doc" + std::to_string(t) + "-" + std::to_string(d) + ".pdf"));
                std::list<_tagFile_Unit> units;
                // Each thread its own page order, so a mixed-up document shows.
                for (int i = 0; i < 3; ++i)
                    units.push_back(_tagFile_Unit{pages[(t + i) % 3], i, 0, 0});
                writer.SetFiles(units);
                results[t * kDocuments + d] = writer.Save();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int d = 0; d < kDocuments; ++d) {
            std::string pdf = dir / ("doc" + std::to_string(t) + "-" + std::to_string(d) + ".pdf");
            SCOPED_TRACE(pdf);
            ASSERT_EQ(0, results[t * kDocuments + d]);
            EXPECT_TRUE(pdftools::QpdfCheck(pdf));
            std::vector<pdftools::PageSize> sizes = pdftools::PageSizes(pdf);
            ASSERT_EQ(3u, sizes.size());
            for (int i = 0; i < 3; ++i) {
                int expected = (t + 2 - i) % 3; // the list's last unit is page 1
                EXPECT_NEAR(PdfPageWidth(300 + 40 * expected, 200), sizes[i].width, 0.002);
            }
        }
    }
}

TEST(PdfGuard, SecondDocumentOnTheSameThreadIsRefused)
{
    ScratchDir dir;
    ASSERT_TRUE(pdftest::Jpeg(dir / "a.jpg", 200, 100, 200));
    MorvHPdf first;
    MorvHPdf second;
    ASSERT_EQ(0, first.Save((dir / "a.jpg").c_str(), 200, 200));
    EXPECT_EQ(-1, second.Save((dir / "a.jpg").c_str(), 200, 200));
    EXPECT_EQ(0, first.EndSave((dir / "first.pdf").c_str()));
    // Once the first is written the second may begin.
    ASSERT_EQ(0, second.Save((dir / "a.jpg").c_str(), 200, 200));
    EXPECT_EQ(0, second.EndSave((dir / "second.pdf").c_str()));
    EXPECT_TRUE(pdftools::QpdfCheck(dir / "first.pdf"));
    EXPECT_TRUE(pdftools::QpdfCheck(dir / "second.pdf"));
    EXPECT_EQ(1, first.Clean()) << "EndSave discarded the document";
}
