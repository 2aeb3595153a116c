// Export of the strip's photographs into the save folder, and import of an
// outside picture. Nothing that failed to export ever leaves the strip.
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "photofixture.h"
#include "withoutpermissionoverride.h"

class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PhotoFixture f;

    // Three photographs of three different frames.
    void ThreePhotographs()
    {
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (const QColor& c : colours) {
            f.window->grab(); // the last frame is painted: the next one is taken
            QCOMPARE(f.fake.frame(PlainJpeg(320, 240, c), 320, 240), 0);
            f.Photograph();
        }
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
    }

    void Mode(const QString& ext, bool multiPage)
    {
        f.ui()->filemodecomb->setCurrentText(ext);
        QCOMPARE(f.ui()->filemodecomb->currentText(), ext);
        f.ui()->multPageCB->setChecked(multiPage);
    }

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
        QVERIFY2(
            f.fake.log().startsWith(QString("SetImageJPGQuality(%1);").arg(f.argv().jpgQuality).toUtf8()),
            f.fake.log().constData());
        QCOMPARE(Exports(), files);
        if (multiPage) // one document, its pages in the order taken
            QCOMPARE(QString::fromUtf8(ReadAll(f.folder() + "/" + files[0])).split('\n', Qt::SkipEmptyParts),
                     previews);
        else
            QCOMPARE(ReadAll(f.folder() + "/" + files[0]), first);
        QVERIFY(f.Items().isEmpty());
        QVERIFY(f.thumbList().empty());
        QCOMPARE(f.TakeNotice(), QString());
        // Numbering: photographs start at 0001 again, exports go on.
        f.Photograph();
        QCOMPARE(f.Items(), QStringList{"0001"});
        ExportAll();
        QVERIFY(Exports().contains(next));
    }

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
        QTest::newRow("conversion refused") << "jpg" << false << "ConvertImagetoImage" << -216;
        QTest::newRow("conversion answers 0, writes nothing")
            << "bmp" << false << "nowrite:ConvertImagetoImage" << 1;
        QTest::newRow("document refused") << "ofd" << true << "CombineMultiFile" << -216;
        QTest::newRow("document answers 0, writes nothing")
            << "pdf" << true << "nowrite:CombineMultiFile" << 1;
        QTest::newRow("read-only folder") << "jpg" << false << "" << 0;
    }
    void failedExportLosesNothing()
    {
        QFETCH(QString, ext);
        QFETCH(bool, multiPage);
        QFETCH(QString, control);
        QFETCH(int, result);
        ThreePhotographs();
        const QByteArray second = ReadAll(f.preview("0002"));
        Mode(ext, multiPage);
        WithoutPermissionOverride asUser;
        if (control.isEmpty()) {
            QVERIFY(QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::ExeOwner));
            QFile probe(f.folder() + "/probe");
            QVERIFY(!probe.open(QIODevice::WriteOnly));
        } else {
            f.fake.setResult(control.toUtf8().constData(), result);
        }
        ExportAll();
        QCOMPARE(f.Items(), (QStringList{"0001", "0002", "0003"}));
        QCOMPARE(ReadAll(f.preview("0002")), second);
        QVERIFY(QFile::exists(f.preview("0001")) && QFile::exists(f.preview("0003")));
        QVERIFY(f.TakeNotice().contains("3"));
        QVERIFY(f.ui()->saveBtn->isEnabled());
    }

    // Of three photographs the first is exported, the second refused and the
    // third's file is gone: the first and third leave, the second stays.
    void partlyFailedExport()
    {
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
        QCOMPARE(f.Items(), (QStringList{"0002", "0004"}));
    }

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

    void importReadsOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("character device") << "/dev/zero";
    }
    void importReadsOnlyRegularFiles()
    {
        QFETCH(QString, source);
        if (source == "fifo") {
            source = m_home.path() + "/pipe";
            QVERIFY(mkfifo(QFile::encodeName(source).constData(), 0600) == 0 || errno == EEXIST);
        }
        f.AnswerFileDialog(source);
        f.RightClick(f.EmptySpace(), QString::fromUtf8("导入"));
        QVERIFY(f.Items().isEmpty());
        QVERIFY(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(f.TakeNotice().contains(source));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
