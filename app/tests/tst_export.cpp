// Export of the strip's photographs into the save folder, and import of an
// outside picture. Nothing that failed to export ever leaves the strip.
#include <QCheckBox>
#include <QComboBox>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "photoexport.h"
#include "photofixture.h"
#include "withoutpermissionoverride.h"

// The PhotoFixture drives a window bound to the fake library. Start() runs before each test and
// Stop() after it, while HOME stays the one temporary directory for the whole run.
class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PhotoFixture f;

    // Three photographs of three different frames.
    void ThreePhotographs()
    {
        // Three different colours give three different previews, so exportAll can tell the first
        // exported file from the others.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (const QColor& c : colours) {
            f.window->grab(); // the last frame is painted: the next one is taken
            // A 0 from frame() means the fake accepted the JPEG as its next frame.
            QCOMPARE(f.fake.frame(PlainJpeg(320, 240, c), 320, 240), 0);
            f.Photograph();
        }
        // Photographs are named by a four-digit number, starting at 0001 on an empty strip.
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
    }

    // The QCOMPARE guards against a mode missing from the box: setCurrentText with unknown text
    // leaves the current entry as it was, and the test would quietly export in the wrong format.
    void Mode(const QString& ext, bool multiPage)
    {
        f.ui()->filemodecomb->setCurrentText(ext);
        QCOMPARE(f.ui()->filemodecomb->currentText(), ext);
        f.ui()->multPageCB->setChecked(multiPage);
    }

    // A small PNG whose header claims w x h pixels (its checksum made right),
    // as a file of a few bytes can.
    static QByteArray PngClaiming(quint32 w, quint32 h)
    {
        // The PNG layout is an 8-byte signature, then the IHDR chunk: 4 length bytes (8–11), the
        // type (12–15), then width (16–19) and height (20–23), big-endian. For example, w = 30000
        // = 0x7530 is written as 00 00 75 30.
        QByteArray png = PlainPicture(1, 1, Qt::white, "PNG");
        // Signature (8), length (4), "IHDR" (4), then width and height.
        for (int i = 0; i < 4; ++i) {
            png[16 + i] = char(w >> (24 - 8 * i));
            png[20 + i] = char(h >> (24 - 8 * i));
        }
        // Bitwise CRC-32 over the chunk type and its 13 data bytes (offsets 12 to 28), with the
        // reflected polynomial 0xEDB88320 that PNG chunks use. (0u - (crc & 1u)) is all ones only
        // when the low bit is set, so the polynomial is XORed in only then.
        quint32 crc = 0xFFFFFFFFu;
        for (int i = 12; i < 12 + 4 + 13; ++i) {
            crc ^= quint8(png[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        // The CRC is stored big-endian just after the 13 data bytes, at offsets 29–32. A matching
        // CRC lets a reader accept the header, so a picture is refused for its claimed size and
        // not as corrupt.
        for (int i = 0; i < 4; ++i)
            png[29 + i] = char(crc >> (24 - 8 * i));
        return png;
    }

    // QDir::System adds special files such as FIFOs, sockets and device files to the listing.
    // Sorting by name keeps comparisons with the expected lists stable.
    QStringList Exports() { return QDir(f.folder()).entryList(QDir::Files | QDir::System, QDir::Name); }

    void ExportAll()
    {
        f.ui()->saveBtn->click();
        Settle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
    }
    void init() { QVERIFY(f.Start()); }
    void cleanup() { f.Stop(); }

    // Without multi-page, each photograph becomes its own file. With it, all of them become one
    // document. "next" is the name the following export must take, since export numbering goes on.
    void exportAll_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("multiPage");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("next");
        QTest::newRow("jpg") << "jpg" << false << QStringList{"0001.jpg", "0002.jpg", "0003.jpg"}
                             << "0004.jpg";
        QTest::newRow("bmp") << "bmp" << false << QStringList{"0001.bmp", "0002.bmp", "0003.bmp"}
                             << "0004.bmp";
        QTest::newRow("pdf") << "pdf" << false << QStringList{"0001.pdf", "0002.pdf", "0003.pdf"}
                             << "0004.pdf";
        QTest::newRow("pdf, multi-page") << "pdf" << true << QStringList{"0001.pdf"} << "0002.pdf";
        QTest::newRow("ofd, multi-page") << "ofd" << true << QStringList{"0001.ofd"} << "0002.ofd";
    }
    void exportAll()
    {
        QFETCH(QString, ext);
        QFETCH(bool, multiPage);
        QFETCH(QStringList, files);
        QFETCH(QString, next);
        ThreePhotographs();
        const QByteArray first = ReadAll(f.preview("0001"));
        const QStringList previews{f.preview("0001"), f.preview("0002"), f.preview("0003")};
        Mode(ext, multiPage);
        f.fake.reset();
        ExportAll();
        // The export first sets the JPG quality that the fixture started the window with, before
        // any other call into the library.
        QVERIFY2(
            f.fake.log().startsWith(QString("SetImageJPGQuality(%1);").arg(f.argv().jpgQuality).toUtf8()),
            f.fake.log().constData());
        QCOMPARE(Exports(), files);
        // The fake's document holds the file paths of its pages, one per line, so comparing the
        // lines with the previews checks both the pages and their order.
        if (multiPage) // one document, its pages in the order taken
            QCOMPARE(QString::fromUtf8(ReadAll(f.folder() + "/" + files[0])).split('\n', Qt::SkipEmptyParts),
                     previews);
        else
            QCOMPARE(ReadAll(f.folder() + "/" + files[0]), first);
        // After a full success, the strip and the thumbnail list are empty and no notice is shown.
        QVERIFY(f.Items().isEmpty());
        QVERIFY(f.thumbList().empty());
        QCOMPARE(f.TakeNotice(), QString());
        // Numbering: photographs start at 0001 again, exports go on.
        f.Photograph();
        QCOMPARE(f.Items(), QStringList{"0001"});
        ExportAll();
        QVERIFY(Exports().contains(next));
    }

    // There are five photographs, and 0002 and 0005 are selected. Exported files are named from
    // the export counter, 0001 and 0002, not from the photograph names. Only the exported
    // photographs and their previews leave. The strip was not emptied, so the next photograph is
    // 0006.
    void exportSelected()
    {
        ThreePhotographs();
        f.Photograph();
        f.Photograph();
        f.Select({"0002", "0005"});
        Mode("jpg", false);
        f.RightClick(f.ItemCentre("0005"), QString::fromUtf8("选择导出"));
        QCOMPARE(Exports(), (QStringList{"0001.jpg", "0002.jpg"}));
        QCOMPARE(f.Items(), (QStringList{"0001", "0003", "0004"}));
        QVERIFY(!QFile::exists(f.preview("0002")) && QFile::exists(f.preview("0001")));
        f.Photograph();
        QCOMPARE(f.Items().last(), QString("0006")); // numbering goes on
    }

    // With nothing selected, CombineMultiFile is still called, yet no file appears and every
    // photograph stays.
    void exportSelectedWithNothingSelected()
    {
        ThreePhotographs();
        f.Select({});
        Mode("pdf", true);
        // A right press selects the item under it, so the slot is called as
        // the menu would call it.
        QVERIFY(QMetaObject::invokeMethod(f.window, "onslot_savebtn_createfile", Q_ARG(int, 1)));
        QVERIFY(f.fake.log().contains("CombineMultiFile("));
        QVERIFY(Exports().isEmpty());
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
        QCOMPARE(f.exportNo(), 2); // one number used up
    }

    // Names taken by any directory entry are passed over: files of an earlier
    // run, and a planted link, which is never written through.
    void exportNamesSkipTakenEntries()
    {
        // Files 0001.pdf and 0002.pdf are left from an earlier run, and 0003.pdf is a link to a
        // path that does not exist. The export must go on to 0004, leave the earlier file
        // untouched and never create the link's target. The export counter then stands at 5.
        for (const char* name : {"0001.pdf", "0002.pdf"}) {
            QFile earlier(f.folder() + "/" + name);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier run") == 11);
        }
        const QString outside = m_home.path() + "/outside.pdf";
        QVERIFY(QFile::link(outside, f.folder() + "/0003.pdf"));
        f.Photograph();
        Mode("pdf", false);
        ExportAll();
        QVERIFY(QFile::exists(f.folder() + "/0004.pdf"));
        QCOMPARE(ReadAll(f.folder() + "/0001.pdf"), QByteArray("earlier run"));
        QVERIFY(!QFile::exists(outside));
        QCOMPARE(f.exportNo(), 5);
    }

    // An export that fails keeps every photograph it did not write, with its
    // preview file, and says how many.
    void failedExportLosesNothing_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("multiPage");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("why");
        QTest::newRow("conversion refused")
            << "jpg" << false << "ConvertImagetoImage" << -216 << QString::fromUtf8("错误 -216");
        QTest::newRow("conversion answers 0, writes nothing")
            << "bmp" << false << "nowrite:ConvertImagetoImage" << 1 << QString::fromUtf8("错误 0");
        QTest::newRow("document refused")
            << "ofd" << true << "CombineMultiFile" << -216 << QString::fromUtf8("错误 -216");
        QTest::newRow("document answers 0, writes nothing")
            << "pdf" << true << "nowrite:CombineMultiFile" << 1 << QString::fromUtf8("错误 0");
        QTest::newRow("read-only folder") << "jpg" << false << "" << 0 << QString::fromUtf8("不可写入");
        QTest::newRow("read-only folder, document")
            << "pdf" << true << "" << 0 << QString::fromUtf8("不可写入");
    }
    void failedExportLosesNothing()
    {
        QFETCH(QString, ext);
        QFETCH(bool, multiPage);
        QFETCH(QString, control);
        QFETCH(int, result);
        QFETCH(QString, why);
        ThreePhotographs();
        const QByteArray second = ReadAll(f.preview("0002"));
        Mode(ext, multiPage);
        WithoutPermissionOverride asUser;
        if (control.isEmpty()) {
            QVERIFY(QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::ExeOwner));
            // The probe confirms the folder really refuses writes before the test relies on it.
            QFile probe(f.folder() + "/probe");
            QVERIFY(!probe.open(QIODevice::WriteOnly));
        } else {
            f.fake.setResult(control.toUtf8().constData(), result);
        }
        ExportAll();
        // All three photographs stay, and the preview of the second keeps its exact bytes.
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
        QCOMPARE(ReadAll(f.preview("0002")), second);
        QVERIFY(QFile::exists(f.preview("0001")) && QFile::exists(f.preview("0003")));
        // Each photograph named, with why.
        const QString notice = f.TakeNotice();
        for (const char* name : {"0001", "0002", "0003"})
            QVERIFY2(notice.contains(QString::fromUtf8("%1：").arg(name)), qPrintable(notice));
        // The reason must appear once for each of the three photographs, and the count 3 must
        // appear in the notice.
        QVERIFY2(notice.count(why) == 3 && notice.contains("3"), qPrintable(notice));
        // The save button is enabled again after the failed export.
        QVERIFY(f.ui()->saveBtn->isEnabled());
    }

    // Of three photographs the first is exported, the second refused and the
    // third's file is gone: the first and third leave, the second stays.
    void partlyFailedExport()
    {
        // failOnce queues results that successive calls consume in order: the first conversion
        // answers 0 and succeeds, the second answers -216. The third photograph has no preview
        // file, so it leaves without being converted.
        ThreePhotographs();
        Mode("jpg", false);
        QVERIFY(QFile::remove(f.preview("0003")));
        f.fake.failOnce("ConvertImagetoImage", 0);
        f.fake.failOnce("ConvertImagetoImage", -216);
        ExportAll();
        QCOMPARE(Exports(), (QStringList{"0001.jpg"}));
        QCOMPARE(f.Items(), QStringList{"0002"});
        QVERIFY(QFile::exists(f.preview("0002")) && !QFile::exists(f.preview("0001")));
        const QString notice = f.TakeNotice();
        QVERIFY2(notice.contains("1") && notice.contains(f.folder()), qPrintable(notice));
        // The strip was not emptied, so numbering goes on.
        f.Photograph();
        // The next photograph is 0004 and not 0001, because 0002 kept the strip from being
        // emptied.
        QCOMPARE(f.Items(), (QStringList{"0002", "0004"}));
    }

    // Why a write failed: the folder, the room left on its disk, or the code.
    void writeFailureReason_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("folder not writable") << true << qint64(1000) << QString::fromUtf8("不可写入");
        QTest::newRow("more than the disk holds")
            << false << (qint64(1) << 60) << QString::fromUtf8("磁盘已满");
        QTest::newRow("room and write bit: the code")
            << false << qint64(1000) << QString::fromUtf8("错误 -216");
    }
    void writeFailureReason()
    {
        QFETCH(bool, readOnly);
        QFETCH(qint64, bytes);
        QFETCH(QString, why);
        if (readOnly)
            QVERIFY(QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::ExeOwner));
        const QString reason = PhotoExport::WriteFailureReason(-216, f.folder(), bytes);
        QVERIFY2(reason.contains(why), qPrintable(reason));
    }

    // Photographs whose files are gone are named and leave the strip; every
    // photograph whose file is there is exported.
    void exportNamesMissingFiles_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("multiPage");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one of three, jpg")
            << "jpg" << false << QStringList{"0002"} << QStringList{"0001.jpg", "0002.jpg"};
        QTest::newRow("one of three, multi-page pdf")
            << "pdf" << true << QStringList{"0002"} << QStringList{"0001.pdf"};
        QTest::newRow("all three") << "jpg" << false << QStringList{"0001", "0002", "0003"} << QStringList();
    }
    void exportNamesMissingFiles()
    {
        QFETCH(QString, ext);
        QFETCH(bool, multiPage);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, files);
        ThreePhotographs();
        for (const QString& name : removed)
            QVERIFY(QFile::remove(f.preview(name.toUtf8().constData())));
        Mode(ext, multiPage);
        ExportAll();
        QCOMPARE(Exports(), files);
        QVERIFY(f.Items().isEmpty());
        const QString notice = f.TakeNotice();
        for (const QString& name : removed)
            QVERIFY2(notice.contains(name + QString::fromUtf8("：照片文件已不存在")), qPrintable(notice));
        QCOMPARE(notice.count(QString::fromUtf8("已不存在")), removed.size());
    }

    // The page at fault is named and the document is not written; every
    // photograph stays: a page seen to be no picture before the document is
    // asked for, or the page the file manager says it refused.
    void multiPagePageAtFaultNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("page is no picture") << "spoilt";
        QTest::newRow("page refused by the file manager") << "refused";
    }
    void multiPagePageAtFaultNamed()
    {
        QFETCH(QString, fault);
        ThreePhotographs();
        if (fault == "spoilt") {
            QFile spoilt(f.preview("0002"));
            QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    spoilt.write("not a picture\n") > 0);
        }
        Mode("pdf", true);
        f.fake.reset();
        if (fault == "refused") {
            f.fake.setResult("CombineMultiFile", -217);
            f.fake.setResult("GetRefusedPage", 2);
        }
        ExportAll();
        QCOMPARE(f.fake.log().contains("CombineMultiFile"), fault == "refused");
        QVERIFY(Exports().isEmpty());
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
        const QString notice = f.TakeNotice();
        QVERIFY2(notice.contains(QString::fromUtf8("0002：该页被拒绝")), qPrintable(notice));
        QVERIFY2(!notice.contains(QString::fromUtf8("0001：")) &&
                     !notice.contains(QString::fromUtf8("0003：")),
                 qPrintable(notice));
    }

    // With the camera unplugged the photographs taken can still be exported,
    // from the button and from the menu; once none is left the controls rest.
    void exportWithCameraUnplugged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("multiPage");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("export button, jpg")
            << "button"
            << "jpg" << false << QStringList{"0001.jpg", "0002.jpg", "0003.jpg"} << QStringList();
        QTest::newRow("menu, all, multi-page pdf")
            << "all"
            << "pdf" << true << QStringList{"0001.pdf"} << QStringList();
        QTest::newRow("menu, selected, bmp")
            << "selected"
            << "bmp" << false << QStringList{"0001.bmp"} << QStringList{"0001", "0003"};
    }
    void exportWithCameraUnplugged()
    {
        QFETCH(QString, how);
        QFETCH(QString, ext);
        QFETCH(bool, multiPage);
        QFETCH(QStringList, files);
        QFETCH(QStringList, left);
        ThreePhotographs();
        Mode(ext, multiPage);
        // The event carries the same vid and pid as the fixture's camera, so this remove matches
        // it.
        f.fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "remove").constData());
        Settle();
        QVERIFY(!f.ui()->photoBtn->isEnabled());
        QVERIFY(f.ui()->saveBtn->isEnabled() && f.strip()->isEnabled() && f.ui()->setBtn->isEnabled());
        f.fake.reset();
        if (how == "button") {
            ExportAll();
        } else if (how == "all") {
            f.RightClick(f.ItemCentre("0001"), QString::fromUtf8("全部导出"));
        } else {
            f.Select({"0002"});
            f.RightClick(f.ItemCentre("0002"), QString::fromUtf8("选择导出"));
        }
        QCOMPARE(Exports(), files);
        QCOMPARE(f.Items(), left);
        QCOMPARE(f.TakeNotice(), QString());
        QCOMPARE(f.ui()->saveBtn->isEnabled(), !left.isEmpty());
        QCOMPARE(f.strip()->isEnabled(), !left.isEmpty());
        QVERIFY(!f.ui()->photoBtn->isEnabled());
    }

    // The import dialog offers .jpg files. The picture becomes the next photograph, 0003, with its
    // bytes copied unchanged, and the source file is left as it was.
    void importAfterTwoPhotographs()
    {
        f.Photograph();
        f.Photograph();
        const QByteArray picture = PlainJpeg(50, 80, Qt::yellow);
        const QString source = m_home.path() + "/scan.jpg";
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(picture) == picture.size());
        out.close();
        QString title;
        QStringList filters;
        f.AnswerFileDialog(source, &title, &filters);
        f.RightClick(f.EmptySpace(), QString::fromUtf8("导入"));
        QCOMPARE(title, QString::fromUtf8("导入一个jpg格式图像"));
        QCOMPARE(filters, (QStringList{"Image Files(*.jpg)", "All(*.*)"}));
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
        QCOMPARE(ReadAll(f.preview("0003")), picture);
        QCOMPARE(ReadAll(source), picture);
    }

    // A cancelled dialog, answered with an empty path, adds nothing and takes no number: the
    // counter stays at 2, so the next photograph is 0002.
    void importCancelled()
    {
        f.Photograph();
        f.AnswerFileDialog(QString());
        f.RightClick(f.EmptySpace(), QString::fromUtf8("导入"));
        QCOMPARE(f.Items(), QStringList{"0001"});
        QCOMPARE(f.thumbNo(), 2); // no number used up
        f.Photograph();
        QCOMPARE(f.Items(), (QStringList{"0001", "0002"}));
    }

    // Only pictures that decode are imported, their size read from the header
    // before any decode; anything else is named with why, at once.
    void importChecksThePicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why"); // empty: imported
        QTest::newRow("FIFO") << "fifo" << QString::fromUtf8("不是普通文件");
        QTest::newRow("character device") << "device" << QString::fromUtf8("不是普通文件");
        QTest::newRow("text file named .jpg") << "text" << QString::fromUtf8("不是可以读取的图片");
        QTest::newRow("empty file") << "empty" << QString::fromUtf8("不是可以读取的图片");
        QTest::newRow("JPEG cut short in its header")
            << "truncated" << QString::fromUtf8("不是可以读取的图片");
        QTest::newRow("PNG of 30000x30000 pixels") << "huge" << QString::fromUtf8("太大");
        QTest::newRow("PNG 20000 pixels wide, 100 high") << "wide" << QString::fromUtf8("太大");
        QTest::newRow("good PNG") << "png" << QString();
    }
    void importChecksThePicture()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QString source = m_home.path() + "/picture-" + kind + ".jpg";
        QByteArray bytes;
        // An existing FIFO at the path is tolerated, so the row still runs if the path was made
        // before.
        if (kind == "fifo")
            QVERIFY(mkfifo(QFile::encodeName(source).constData(), 0600) == 0 || errno == EEXIST);
        else if (kind == "device")
            source = "/dev/zero";
        else if (kind == "text")
            bytes = "Dear colleagues,\nthe minutes are attached.\n";
        else if (kind == "truncated")
            bytes = PlainJpeg(400, 300, Qt::darkGreen).left(300);
        else if (kind == "huge")
            bytes = PngClaiming(30000, 30000);
        else if (kind == "wide")
            bytes = PngClaiming(20000, 100);
        else if (kind == "png")
            bytes = PlainPicture(60, 40, Qt::magenta, "PNG");
        // A null QByteArray means nothing is to be written (the FIFO and device rows). The "empty"
        // row also leaves bytes null, so it is named here to get a zero-byte file.
        if (!bytes.isNull() || kind == "empty") {
            QFile out(source);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        // /dev/zero never ends and a FIFO with no writer blocks on open. Refusing them must
        // therefore come from the file type, before any read. Ten seconds is the limit.
        QElapsedTimer clock;
        clock.start();
        f.AnswerFileDialog(source);
        f.RightClick(f.EmptySpace(), QString::fromUtf8("导入"));
        QVERIFY2(clock.elapsed() < 10000, "the import blocked the window");
        const QString notice = f.TakeNotice();
        if (why.isEmpty()) {
            QCOMPARE(f.Items(), QStringList{"0001"});
            // The PNG must come back readable as JPG at its own 60×40, so an imported picture is
            // stored as a JPG.
            const QImage kept(f.preview("0001"), "JPG"); // kept as a JPG
            QCOMPARE(kept.size(), QSize(60, 40));
            QCOMPARE(notice, QString());
            return;
        }
        QVERIFY(f.Items().isEmpty());
        // A refused import leaves no file in the folder, hidden files included. The notice names
        // the source path and the reason.
        QVERIFY(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY2(notice.contains(source) && notice.contains(why), qPrintable(notice));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
