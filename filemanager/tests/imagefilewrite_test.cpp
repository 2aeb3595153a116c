// The replace-by-rename write of every image file: names up to the folder's
// limit, and the debug line that says what failed.
#include "fileresultcode.h"
#include "imagefilewrite.h"
#include "testfs.h"

#include <gtest/gtest.h>

#include <QImage>

using testfs::ScratchDir;

TEST(ImageFileWrite, NamesUpToTheLimitAndWhatFailedOtherwise)
{
    QImage image(8, 6, QImage::Format_RGB888);
    image.fill(Qt::red);
    const ImageFileWrite jpg{"jpg", 90, false, std::string()};
    struct Case
    {
        const char* name;
        std::string file; // below the scratch folder
        int answer;
        const char* printed; // part of the debug line
    };
    for (const Case& c : {
             Case{"232-byte name", std::string(228, 'a') + ".jpg", 0, "Creatfile:support jpg"},
             Case{"255-byte name, the longest", std::string(251, 'b') + ".jpg", 0, "Creatfile:support jpg"},
             Case{"256-byte name", std::string(252, 'c') + ".jpg", MORVFILE_ERR_WRITE, "File name too long"},
             Case{"missing folder", "gone/x.jpg", MORVFILE_ERR_WRITE, "No such file or directory"},
         }) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        testing::internal::CaptureStdout();
        int answer = WriteImageFile(image, dir / c.file, jpg);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.answer, answer);
        EXPECT_NE(std::string::npos, printed.find(c.printed)) << printed;
        EXPECT_EQ(std::string::npos, printed.find("unsupport")) << printed;
        // The written file alone, or nothing: no temporary is left behind.
        std::vector<std::string> expected;
        if (c.answer == 0)
            expected.push_back(c.file);
        EXPECT_EQ(expected, testfs::listDir(dir.path()));
        if (c.answer == 0) {
            EXPECT_EQ(QSize(8, 6), QImage(QString::fromStdString(dir / c.file)).size());
        }
    }
}
