// Photographs and the thumbnail strip: names and preview files, the settings
// sent before each photograph, failures that add nothing, the context menu,
// deleting, and opening a photograph in the desktop's viewer.
#include <QComboBox>
#include <QDesktopServices>
#include <QMessageBox>
#include <QtTest>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "modalanswer.h"
#include "photofixture.h"
#include "withoutpermissionoverride.h"

// Receives the URLs the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class TestPhotos : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PhotoFixture f;

    void ThreePhotographs()
    {
        for (int i = 0; i < 3; ++i)
            f.Photograph();
    }

    void Unplug()
    {
        f.fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "remove").constData());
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

    void photographNamesAndFile_data()
    {
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("name");
        QTest::newRow("first after start-up") << 1 << "0001";
        QTest::newRow("five digits above 9999") << 10000 << "10000";
    }
    void photographNamesAndFile()
    {
        QFETCH(int, next);
        QFETCH(QString, name);
        f.thumbNo() = next;
        f.Photograph();
        const QString file = f.folder() + "/.zideraverudo-preview-" + name + ".jpg";
        QCOMPARE(f.Items(), QStringList{name});
        QCOMPARE(f.strip()->item(0)->icon().availableSizes().value(0), QSize(100, 100));
        QCOMPARE(MainWindowTestAccess::strip(*f.window).IsExit_thumlist(name), file);
        // The frame handed over is the last one received, as received.
        QCOMPARE(ReadAll(file), f.frame);
        QVERIFY(f.fake.log().contains(QString("SaveVideoData(320,240,0,%1)").arg(file).toUtf8()));
        QCOMPARE(f.thumbNo(), next + 1);
        QVERIFY(f.ui()->photoBtn->isEnabled()); // the controls are back
    }

    void fourSettingsSentInOrder_data()
    {
        QTest::addColumn<QString>("crop");
        QTest::addColumn<QString>("rotation");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("sent");
        QTest::newRow("crop, left turn, grey")
            << QString::fromUtf8("自动裁切") << QString::fromUtf8("左旋90度") << QString::fromUtf8("灰度")
            << 80
            << "SetImageJPGQuality(80);SetAutoCrop(0);SetImageRotateMode(1);SetImageColorStyle(1);"
               "SaveVideoData(";
        QTest::newRow("none, half turn, colour")
            << QString::fromUtf8("无") << QString::fromUtf8("旋转180度") << QString::fromUtf8("彩色") << 95
            << "SetImageJPGQuality(95);SetAutoCrop(-1);SetImageRotateMode(3);SetImageColorStyle(0);"
               "SaveVideoData(";
    }
    void fourSettingsSentInOrder()
    {
        QFETCH(QString, crop);
        QFETCH(QString, rotation);
        QFETCH(QString, colour);
        QFETCH(int, quality);
        QFETCH(QString, sent);
        f.ui()->cropstylecomb->setCurrentText(crop);
        f.ui()->rotatestylecomb->setCurrentText(rotation);
        f.ui()->colormodecomb->setCurrentText(colour);
        QCOMPARE(f.ui()->colormodecomb->currentText(), colour);
        f.argv().jpgQuality = quality;
        f.fake.reset();
        f.Photograph();
        QVERIFY2(f.fake.log().startsWith(sent.toUtf8()), f.fake.log().constData());
    }

    // A photograph is shown only when the save answered 0 and its file exists;
    // its number stays used up either way.
    void secondOfThreeNotWritten_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("result");
        QTest::newRow("save refused") << "SaveVideoData" << -216;
        QTest::newRow("save answers 0, writes nothing") << "nowrite:SaveVideoData" << 1;
    }
    void secondOfThreeNotWritten()
    {
        QFETCH(QString, control);
        QFETCH(int, result);
        f.Photograph();
        f.fake.setResult(control.toUtf8().constData(), result);
        f.Photograph();
        f.fake.setResult(control.toUtf8().constData(), -1000);
        f.Photograph();
        QCOMPARE(f.Items(), (QStringList{"0001", "0003"}));
        QVERIFY(!QFile::exists(f.preview("0002")));
        QCOMPARE(f.thumbList().size(), size_t(2));
    }

    // A name that any directory entry has is passed over, so a leftover file
    // (or a planted link) is never shown as the new photograph nor written through.
    void takenPreviewNamesSkipped()
    {
        const QByteArray leftover = PlainJpeg(64, 64, Qt::blue);
        QFile planted(f.preview("0001"));
        QVERIFY(planted.open(QIODevice::WriteOnly) && planted.write(leftover) == leftover.size());
        planted.close();
        const QString outside = m_home.path() + "/outside.jpg";
        QVERIFY(QFile::link(outside, f.preview("0002"))); // dangling
        f.fake.setResult("SaveVideoData", -216);
        f.Photograph();
        QVERIFY(f.Items().isEmpty()); // the leftover is not taken for the failed photograph
        f.fake.setResult("SaveVideoData", -1000);
        f.Photograph();
        QCOMPARE(f.Items(), QStringList{"0004"});
        QCOMPARE(ReadAll(f.preview("0001")), leftover);
        QVERIFY(!QFile::exists(outside));
    }

    // A photograph is processed off the GUI thread: the window keeps painting
    // new frames meanwhile with its controls disabled, and the photograph is
    // the frame of the click.
    void previewPaintsWhileSaving()
    {
        f.fake.holdSaves(true);
        f.ui()->photoBtn->click();
        QTRY_VERIFY(f.fake.log().contains("SaveVideoData("));
        Ui::MainWindow* ui = f.ui();
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui->photoBtn, ui->saveBtn, ui->setBtn, ui->imgshowwidgt,
                                             ui->devlistcomb, ui->colormodecomb, ui->cropstylecomb})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(ui->rotatestylecomb->isEnabled());
        const QByteArray later = PlainJpeg(320, 240, QColor(40, 40, 200));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.fake.frame(later, 320, 240), 0);
            // Taken by the paint.
            QTRY_COMPARE(MainWindowTestAccess::frame(*f.window).pendingFrames(), 0);
        }
        ui->photoBtn->click(); // disabled: no second photograph
        QVERIFY(MainWindowTestAccess::photographInHand(*f.window));
        QVERIFY(f.Items().isEmpty());
        f.fake.holdSaves(false);
        QTRY_VERIFY(!MainWindowTestAccess::photographInHand(*f.window));
        Settle();
        QCOMPARE(f.Items(), QStringList{"0001"});
        QCOMPARE(ReadAll(f.preview("0001")), f.frame);
        QCOMPARE(f.fake.log().count("SaveVideoData("), 1);
        QVERIFY(ui->photoBtn->isEnabled() && ui->imgshowwidgt->isEnabled());
    }

    // A camera unplugged while its photograph is processed: the photograph
    // still reaches the strip, and the controls are as a window without a
    // camera has them: none while the photograph is in hand, then those that
    // keep the photographs usable.
    void cameraGoneDuringThePhotograph()
    {
        f.fake.holdSaves(true);
        f.ui()->photoBtn->click();
        QTRY_VERIFY(f.fake.log().contains("SaveVideoData("));
        f.fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "remove").constData());
        Settle();
        QVERIFY(f.fake.log().contains("Close("));
        QVERIFY(!f.ui()->saveBtn->isEnabled());
        f.fake.holdSaves(false);
        QTRY_VERIFY(!MainWindowTestAccess::photographInHand(*f.window));
        Settle();
        QCOMPARE(f.Items(), QStringList{"0001"});
        QVERIFY(!f.ui()->photoBtn->isEnabled());
        QVERIFY(f.ui()->saveBtn->isEnabled());
    }

    // Closing the window while a photograph is processed waits for it before
    // the library is let go, and leaves no preview file behind.
    void closingWaitsForThePhotographInHand()
    {
        f.fake.holdSaves(true);
        f.ui()->photoBtn->click();
        QTRY_VERIFY(f.fake.log().contains("SaveVideoData("));
        std::thread release([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            f.fake.holdSaves(false);
        });
        f.window->close();
        delete f.window;
        f.window = nullptr;
        release.join();
        const QByteArray log = f.fake.log();
        QVERIFY2(log.indexOf("SaveVideoData(") < log.indexOf("UnInit"), log.constData());
        QVERIFY(!QFile::exists(f.preview("0001")));
    }

    void noFrameYetSavesNothing()
    {
        f.Stop();
        // A camera that has sent no frame.
        f.fake.reset();
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        f.window = new MainWindow;
        QTRY_VERIFY(f.fake.log().contains("RegCallBackCameraChange"));
        f.fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "add").constData());
        Settle();
        f.save = new QTemporaryDir;
        f.argv().savePath = f.save->path();
        f.Photograph();
        QVERIFY(!f.fake.log().contains("SaveVideoData"));
        QVERIFY(f.Items().isEmpty());
        QCOMPARE(f.thumbNo(), 2); // the number is used up
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("onItem");
        QTest::addColumn<bool>("cameraOpen");
        QTest::addColumn<QStringList>("texts");
        const QStringList all{QString::fromUtf8("打开"),     QString::fromUtf8("选择删除"),
                              QString::fromUtf8("全部删除"), QString::fromUtf8("选择导出"),
                              QString::fromUtf8("全部导出"), QString::fromUtf8("导入")};
        QTest::newRow("on an item") << true << true << all;
        QTest::newRow("empty space") << false << true << QStringList{QString::fromUtf8("导入")};
        // The photographs taken stay usable after the camera went away.
        QTest::newRow("no camera open, on an item") << true << false << all;
        QTest::newRow("no camera open, empty space")
            << false << false << QStringList{QString::fromUtf8("导入")};
    }
    void contextMenu()
    {
        QFETCH(bool, onItem);
        QFETCH(bool, cameraOpen);
        QFETCH(QStringList, texts);
        f.Photograph();
        if (!cameraOpen) {
            Unplug();
            QVERIFY(!f.ui()->photoBtn->isEnabled());
        }
        const QPoint at = onItem ? f.ItemCentre("0001") : f.EmptySpace();
        QVERIFY(f.strip()->itemAt(at) == nullptr || onItem);
        const SeenMenu menu = f.RightClick(at);
        QVERIFY(menu.shown);
        QCOMPARE(menu.texts, texts);
        // Each action carries the pointer's global position and its number.
        const QPoint global = f.strip()->viewport()->mapToGlobal(at);
        for (int i = 0; i < menu.data.size(); ++i) {
            const int number = texts.size() == 1 ? 6 : i + 1;
            QCOMPARE(menu.data[i], QString("%1|%2|%3").arg(global.x()).arg(global.y()).arg(number));
        }
    }

    void deleteSelectedKeepsNumbering()
    {
        ThreePhotographs();
        f.Select({"0001", "0003"});
        f.RightClick(f.ItemCentre("0003"), QString::fromUtf8("选择删除"));
        QCOMPARE(f.Items(), QStringList{"0002"});
        QVERIFY(!QFile::exists(f.preview("0001")) && !QFile::exists(f.preview("0003")));
        QVERIFY(QFile::exists(f.preview("0002")));
        f.Photograph();
        QCOMPARE(f.Items(), (QStringList{"0002", "0004"}));
    }

    void deleteAllRestartsNumbering()
    {
        ThreePhotographs();
        f.RightClick(f.ItemCentre("0002"), QString::fromUtf8("全部删除"));
        QVERIFY(f.Items().isEmpty());
        QVERIFY(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        f.Photograph();
        QCOMPARE(f.Items(), QStringList{"0001"});
    }

    void openInViewer_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("camera open") << false;
        QTest::newRow("camera unplugged after the photographs") << true;
    }
    void openInViewer()
    {
        QFETCH(bool, unplugged);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        ThreePhotographs();
        if (unplugged) {
            Unplug();
            QVERIFY(!f.ui()->photoBtn->isEnabled());
        }
        // Double clicks on 0003 and 0001; the pointer has moved on before the
        // queued slots run, and each still opens the photograph it was on.
        QTest::mouseDClick(f.strip()->viewport(), Qt::LeftButton, Qt::NoModifier, f.ItemCentre("0003"));
        QTest::mouseDClick(f.strip()->viewport(), Qt::LeftButton, Qt::NoModifier, f.ItemCentre("0001"));
        QCursor::setPos(f.strip()->viewport()->mapToGlobal(f.EmptySpace()));
        Settle();
        // The menu's "打开" opens the item it was shown on.
        f.RightClick(f.ItemCentre("0002"), QString::fromUtf8("打开"));
        // A right double click and a double click on empty space open nothing.
        QTest::mouseDClick(f.strip()->viewport(), Qt::RightButton, Qt::NoModifier, f.ItemCentre("0002"));
        QTest::mouseDClick(f.strip()->viewport(), Qt::LeftButton, Qt::NoModifier, f.EmptySpace());
        Settle();
        // An item whose entry is gone opens nothing.
        f.thumbList().pop_front();
        QTest::mouseDClick(f.strip()->viewport(), Qt::LeftButton, Qt::NoModifier, f.ItemCentre("0001"));
        Settle();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened,
                 (QList<QUrl>{QUrl::fromLocalFile(f.preview("0003")), QUrl::fromLocalFile(f.preview("0001")),
                              QUrl::fromLocalFile(f.preview("0002"))}));
    }

    // Closing with photographs not exported asks first; going back (the
    // default, and Escape) keeps the window and every file.
    void closeWithPhotographsAsks_data()
    {
        QTest::addColumn<int>("photographs");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Enter: the default goes back") << 2 << "enter" << false;
        QTest::newRow("Escape goes back") << 2 << "escape" << false;
        QTest::newRow("close and delete") << 2 << "delete" << true;
        QTest::newRow("nothing to export: no question") << 0 << "" << true;
    }
    void closeWithPhotographsAsks()
    {
        QFETCH(int, photographs);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        for (int i = 0; i < photographs; ++i)
            f.Photograph();
        QString question;
        ModalAnswer box;
        if (!answer.isEmpty())
            box.when<QMessageBox>([&](QMessageBox* mb) {
                question = mb->text();
                if (answer == "enter") {
                    QTest::keyClick(mb, Qt::Key_Return);
                } else if (answer == "escape") {
                    QTest::keyClick(mb, Qt::Key_Escape);
                } else {
                    for (QAbstractButton* b : mb->buttons()) {
                        if (b->text() == QString::fromUtf8("关闭并删除照片"))
                            b->click();
                    }
                }
            });
        QCOMPARE(f.window->close(), closes);
        QCOMPARE(box.answered(), !answer.isEmpty());
        if (!answer.isEmpty())
            QVERIFY2(question.contains(QString::number(photographs)), qPrintable(question));
        QCOMPARE(f.window->isVisible(), !closes);
        QCOMPARE(QFile::exists(f.preview("0002")), photographs == 2);
        QCOMPARE(f.Items().size(), photographs);
        delete f.window; // as the program ends once its window closed
        f.window = nullptr;
        QVERIFY(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A photograph that could not be saved says why in the preview area; the
    // next one saved clears it.
    void unsavedPhotographShowsInStatus_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("expected");
        QTest::newRow("read-only folder") << "readonly" << QString::fromUtf8("不可写入");
        QTest::newRow("save refused") << "refused" << QString::fromUtf8("错误 -216");
    }
    void unsavedPhotographShowsInStatus()
    {
        QFETCH(QString, cause);
        QFETCH(QString, expected);
        {
            WithoutPermissionOverride asUser;
            if (cause == "readonly")
                QVERIFY(QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::ExeOwner));
            else
                f.fake.setResult("SaveVideoData", -216);
            f.Photograph();
        }
        QVERIFY(f.Items().isEmpty());
        const QString note = MainWindowTestAccess::status(*f.window).Note();
        QVERIFY2(note.contains(QString::fromUtf8("照片未能保存")) && note.contains(expected),
                 qPrintable(note));
        if (cause == "readonly")
            QVERIFY2(note.contains(f.folder()), qPrintable(note));
        QVERIFY(QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        f.fake.setResult("SaveVideoData", -1000);
        f.Photograph();
        QCOMPARE(f.Items().size(), 1);
        QCOMPARE(MainWindowTestAccess::status(*f.window).Note(), QString());
    }

    void previewFilesRemovedAtExit()
    {
        ThreePhotographs();
        QCOMPARE(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        delete f.window;
        f.window = nullptr;
        QVERIFY(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The thumbnail list's own operations.
    void listOperations()
    {
        ThumbnailStrip& s = MainWindowTestAccess::strip(*f.window);
        s.Append_thumlist("0007", "/a");
        s.Append_thumlist("0009", "/b");
        s.Insert_thumlist("0008", "/c");
        s.Insert_thumlist("0009", "/d"); // before the entry of that name
        QCOMPARE(s.Eject_thumlist(0), QString("/a"));
        QCOMPARE(s.Eject_thumlist(1), QString("/d"));
        QCOMPARE(s.Eject_thumlist(2), QString("/b"));
        QCOMPARE(s.Eject_thumlist(3), QString("/c"));
        QCOMPARE(s.Eject_thumlist(4), QString());
        QCOMPARE(s.Eject_thumlist(-1), QString());
        QCOMPARE(s.IsExit_thumlist("0009"), QString("/d"));
        QCOMPARE(s.Entries().front().number, 7);
        s.Delete_thumlist("0009");
        QCOMPARE(s.IsExit_thumlist("0009"), QString("/b"));
        s.Delete_thumlist("0042"); // no entry: nothing
        QCOMPARE(s.Entries().size(), size_t(3));
    }
};

QTEST_MAIN(TestPhotos)
#include "tst_photos.moc"
