// OFD documents written at once from several threads: the bridge keeps one
// object for the process, so the writers take turns with it; every document
// comes out whole with its own pages.
#include "cofdwriter.h"
#include "fileresultcode.h"
#include "imagetestutil.h"
#include "ofdreader.h"
#include "testbridgepath.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <QImage>

#include <thread>
#include <vector>

TEST(OfdThreads, DocumentsOnSeveralThreadsAreEachWhole)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir dir;
    std::vector<std::string> jpegs;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> rgb = imagetest::Pattern(96 + 32 * i, 64, 3, (96 + 32 * i) * 3, (uint32_t)i + 1);
        QImage image(rgb.data(), 96 + 32 * i, 64, (96 + 32 * i) * 3, QImage::Format_RGB888);
        const std::string path = dir / ("p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 90));
        jpegs.push_back(testfs::readFile(path));
    }
    const int kThreads = 4;
    const int kDocuments = 8;
    std::vector<int> results(kThreads * kDocuments, 1);
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int d = 0; d < kDocuments; ++d) {
                COfdWriter writer;
                writer.SetTempPath(dir.path() + "/");
                writer.SetFilePath(dir / ("doc" + std::to_string(t) + "-" + std::to_string(d) + ".ofd"));
                // Each thread its own page order: a document of the other shows.
                writer.SetFiles({_tagFile_Unit{dir / ("p" + std::to_string(1 - t % 2) + ".jpg"), 0, 0, 0},
                                 _tagFile_Unit{dir / ("p" + std::to_string(t % 2) + ".jpg"), 0, 0, 0}});
                results[t * kDocuments + d] = writer.Save();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();
    for (int t = 0; t < kThreads; ++t) {
        for (int d = 0; d < kDocuments; ++d) {
            const std::string ofd = dir / ("doc" + std::to_string(t) + "-" + std::to_string(d) + ".ofd");
            SCOPED_TRACE(ofd);
            ASSERT_EQ(results[t * kDocuments + d], 0);
            ofdtest::OfdDocument doc;
            ASSERT_EQ(ofdtest::ReadOfd(ofd, doc), "");
            ASSERT_EQ(doc.pages.size(), 2u);
            EXPECT_TRUE(doc.pages[0].image == jpegs[t % 2]);
            EXPECT_TRUE(doc.pages[1].image == jpegs[1 - t % 2]);
        }
    }
}

// A second bridge on the thread that has the first open would wait for
// itself: its conversion is refused instead, and the first still converts.
TEST(OfdThreads, SecondWriterOnTheSameThreadIsRefused)
{
    g_testBridgePath = TestBridge("real");
    testfs::ScratchDir dir;
    std::vector<uint8_t> rgb = imagetest::Pattern(64, 48, 3, 192, 3);
    QImage image(rgb.data(), 64, 48, 192, QImage::Format_RGB888);
    ASSERT_TRUE(image.save(QString::fromStdString(dir / "p.jpg"), "JPG", 90));
    testing::internal::CaptureStdout();
    int first, second, again;
    {
        COfdWriter a;
        COfdWriter b;
        a.SetTempPath(dir.path() + "/");
        b.SetTempPath(dir.path() + "/");
        a.SetFilePath(dir / "a.ofd");
        b.SetFilePath(dir / "b.ofd");
        first = a.SetFile(_tagFile_Unit{dir / "p.jpg", 0, 0, 0});
        second = b.SetFile(_tagFile_Unit{dir / "p.jpg", 0, 0, 0});
        a.Free(); // closes a's bridge: b may have it now
        again = b.SetFile(_tagFile_Unit{dir / "p.jpg", 0, 0, 0});
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, MORVFILE_ERR_WRITE);
    EXPECT_EQ(again, 0);
    EXPECT_TRUE(testfs::exists(dir / "a.ofd"));
    EXPECT_TRUE(testfs::exists(dir / "b.ofd"));
}
