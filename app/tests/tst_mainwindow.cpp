// The main window's form, its enabling rule and the delayed binding of the
// camera library, with and without a library.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "mainwindowaccess.h"
#include "stdoutcapture.h"

// Each slot builds its own MainWindow, and most first name the camera library it should bind. HOME
// stays redirected to m_home for the whole run.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The binding runs 300 ms after construction; its last line ends it.
    static void WaitForStart(StdoutCapture& out)
    {
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, so the window's delayed
        // timer can fire. Callers still call finish on the same capture afterwards, so this check
        // uses peek.
        QTRY_VERIFY_WITH_TIMEOUT(out.peek().contains("no camera attached"), 10000);
    }

    // Device box enabled and empty; every other control disabled except the
    // rotation box.
    static void VerifyIdleControls(MainWindow& w)
    {
        // MainWindowTestAccess hands out the generated form, so the test reaches widgets the
        // window does not expose.
        Ui::MainWindow* ui = MainWindowTestAccess::ui(w);
        QVERIFY(ui->devlistcomb->isEnabled());
        QCOMPARE(ui->devlistcomb->count(), 0);
        // The widget's objectName is the failure message, so a failure names the control that is
        // wrongly enabled.
        for (QWidget* off : std::initializer_list<QWidget*>{
                 ui->dpilistcomb, ui->filemodecomb, ui->colormodecomb, ui->cropstylecomb, ui->multPageCB,
                 ui->photoBtn, ui->saveBtn, ui->setBtn, ui->imgshowwidgt})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        // The rotation box is the one form control that stays usable with no camera.
        QVERIFY(ui->rotatestylecomb->isEnabled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before any window is constructed, so anything the window reads or writes under the
        // home directory lands in the temporary directory that the test removes.
        qputenv("HOME", m_home.path().toUtf8());
    }

    void formMatchesLayout()
    {
        // A path that cannot load, so this layout check never binds a camera library.
        MainWindow::UseCameraLibraryForTests("/nonexistent/libMorvPlimoManager.so");
        MainWindow w;
        QCOMPARE(w.objectName(), QString("MainWindow"));
        QCOMPARE(w.size(), QSize(897, 658));
        // The minimum equals the starting size, so the window cannot shrink below its designed 897
        // by 658.
        QCOMPARE(w.minimumSize(), QSize(897, 658));
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Velmora拍摄仪数字化采集系统"));
        QVERIFY(!w.windowIcon().isNull());
        QVERIFY(w.menuWidget() == nullptr);

        // A widget to find by object name, its geometry relative to its parent, and its expected
        // text. A null text means only the geometry is compared.
        struct Placed
        {
            const char* name;
            QRect geometry;
            const char* text;
        };
        // Geometries are parent-relative. That is why "label" and "photoBtn" can both sit at (10,
        // 0): one is in groupBox and the other in groupBox_2.
        const Placed placed[] = {
            {"colormodecomb", QRect(10, 140, 191, 27), nullptr},
            {"label_3", QRect(10, 120, 67, 21), "文件颜色"},
            {"cropstylecomb", QRect(10, 260, 191, 27), nullptr},
            {"label_5", QRect(10, 240, 67, 21), "裁切方式"},
            {"dpilistcomb", QRect(10, 80, 191, 27), nullptr},
            {"label", QRect(10, 0, 61, 21), "设备列表"},
            {"devlistcomb", QRect(10, 20, 191, 27), nullptr},
            {"multPageCB", QRect(140, 180, 61, 22), "多页"},
            {"label_2", QRect(10, 60, 91, 21), "分辨率"},
            {"label_4", QRect(10, 180, 67, 21), "文件模式"},
            {"filemodecomb", QRect(10, 200, 191, 27), nullptr},
            {"rotatestylecomb", QRect(10, 320, 191, 27), nullptr},
            {"label_6", QRect(10, 300, 67, 21), "旋转方式"},
            {"photoBtn", QRect(10, 0, 81, 41), "拍照"},
            {"saveBtn", QRect(20, 140, 85, 38), "导出"},
            {"setBtn", QRect(120, 140, 85, 38), "设置"},
        };
        for (const Placed& p : placed) {
            QWidget* widget = w.findChild<QWidget*>(p.name);
            // A missing widget fails with its name instead of crashing on the null pointer below.
            QVERIFY2(widget != nullptr, p.name);
            QCOMPARE(widget->geometry(), p.geometry);
            if (p.text == nullptr)
                continue;
            QString text;
            // multPageCB is a QCheckBox, so the QAbstractButton branch reads its text. A widget of
            // any other type leaves text empty, and the comparison fails.
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            QCOMPARE(text, QString::fromUtf8(p.text));
        }
        // Only these four are checked for the groupBox parent; the labels' parents are not
        // checked.
        const QString inGroup[] = {"colormodecomb", "devlistcomb", "rotatestylecomb", "multPageCB"};
        for (const QString& name : inGroup)
            QCOMPARE(w.findChild<QWidget*>(name)->parentWidget()->objectName(), QString("groupBox"));
        for (const char* name : {"photoBtn", "saveBtn", "setBtn"}) {
            auto* button = w.findChild<QPushButton*>(name);
            QCOMPARE(button->parentWidget()->objectName(), QString("groupBox_2"));
            QVERIFY2(!button->icon().isNull(), name);
            QCOMPARE(button->iconSize(), QSize(30, 30));
        }
        QVERIFY(w.findChild<QGroupBox*>("groupBox")->isFlat());
        auto* frame = w.findChild<QFrame*>("frame");
        QCOMPARE(frame->minimumSize(), QSize(640, 480));
        QCOMPARE(w.findChild<QFrame*>("frame_3")->maximumHeight(), 150);
        QCOMPARE(w.findChild<QFrame*>("frame_2")->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

        // The thumbnail strip lives in frame_3, whose height is capped at 150. It shows 100 by 100
        // icons flowing top to bottom, with extended selection.
        auto* strip = w.findChild<QListWidget*>("imgshowwidgt");
        QCOMPARE(strip->parentWidget()->objectName(), QString("frame_3"));
        QCOMPARE(strip->viewMode(), QListView::IconMode);
        QCOMPARE(strip->iconSize(), QSize(100, 100));
        QCOMPARE(strip->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(strip->flow(), QListView::TopToBottom);
    }

    void withoutCameraLibrary()
    {
        MainWindow::UseCameraLibraryForTests("/nonexistent/libMorvPlimoManager.so");
        // Capture starts before construction, so the messages printed by the delayed binding are
        // recorded.
        StdoutCapture out;
        {
            MainWindow w;
            w.show();
            // The controls are checked both before and after the binding, so a failed load must
            // leave them unchanged.
            VerifyIdleControls(w);
            WaitForStart(out);
            QVERIFY(MainWindowTestAccess::sdk(w) == nullptr);
            VerifyIdleControls(w);
            // The inner scope destroys the window before finish, so messages printed while closing
            // and destroying are captured.
            w.close();
        }
        const QByteArray text = out.finish();
        // The two spaces before "fail" match the printed message exactly.
        QVERIFY2(text.contains("load camera lib  fail\n"), text.constData());
        QVERIFY(text.contains("close mainwindow\n"));
        QVERIFY(!text.contains("free suwell success"));
    }

    void withCameraLibrary()
    {
        FakeCamera fake(FAKECAMERA_COMPLETE);
        QVERIFY(fake.ok());
        // Clears the fake's call log, so the log holds only calls made by this window.
        fake.reset();
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        StdoutCapture out;
        {
            MainWindow w;
            w.show();
            // Still empty after show, because the library is bound only later by the timer.
            QCOMPARE(fake.log(), QByteArray()); // nothing before the delayed start
            WaitForStart(out);
            QVERIFY(MainWindowTestAccess::sdk(w) != nullptr);
            QCOMPARE(fake.log(), QByteArray("Init;RegCallBackCameraChange;"));
            VerifyIdleControls(w); // no camera reported yet
            w.close();
        }
        const QByteArray text = out.finish();
        // The message must be present in the captured output for this check to pass.
        QVERIFY2(text.contains("RegCallBackCameraChange callback function  0\n"), text.constData());
        // Shut-down: UnInit before the library is unloaded.
        QCOMPARE(fake.log(), QByteArray("Init;RegCallBackCameraChange;UnInit;"));
        // The unload message has to come before "close mainwindow".
        QVERIFY(text.indexOf("free suwell success") < text.indexOf("close mainwindow"));
    }

    void failedInitStillRegisters()
    {
        FakeCamera fake(FAKECAMERA_COMPLETE);
        fake.reset();
        // Both lifecycle calls report failure. The window must still register its callback, print
        // both failures, and unload the library.
        fake.setResult("Init", -15);
        fake.setResult("UnInit", -14);
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        StdoutCapture out;
        {
            MainWindow w;
            // The window is never shown; the delayed binding runs anyway.
            WaitForStart(out);
        }
        const QByteArray text = out.finish();
        QVERIFY(text.contains("init camera fail -15\n"));
        QVERIFY(text.contains("uninit camera failure\n"));
        QVERIFY(text.contains("free suwell success\n"));
        QCOMPARE(fake.log(), QByteArray("Init;RegCallBackCameraChange;UnInit;"));
    }

    void incompleteLibraryIsNotBound()
    {
        // A library the window rejects, so the load is reported as failed and no SDK pointer is
        // kept.
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_NOSTOP);
        StdoutCapture out;
        MainWindow w;
        WaitForStart(out);
        QVERIFY(out.finish().contains("[LoadLib]load camera sdk failed\n"));
        QVERIFY(MainWindowTestAccess::sdk(w) == nullptr);
        VerifyIdleControls(w);
    }

    void enablingRuleFollowsFileMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("multiPageEnabled");
        QTest::newRow("jpg") << "jpg" << false;
        QTest::newRow("bmp") << "bmp" << false;
        QTest::newRow("pdf") << "pdf" << true;
        QTest::newRow("ofd") << "ofd" << true;
        // The mode match is case-sensitive, so "PDF" disables the multi-page box like "jpg" does.
        QTest::newRow("PDF is not pdf") << "PDF" << false;
    }
    void enablingRuleFollowsFileMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, multiPageEnabled);
        MainWindow::UseCameraLibraryForTests("/nonexistent/libMorvPlimoManager.so");
        MainWindow w;
        Ui::MainWindow* ui = MainWindowTestAccess::ui(w);
        // The only item, so it becomes the file mode combo's current text.
        ui->filemodecomb->addItem(mode);
        ui->multPageCB->setEnabled(true);
        // Enabled and checked beforehand, so a disabling mode must actively clear both states.
        ui->multPageCB->setChecked(true);
        // With these arguments the photo button stays off while the multi-page box follows the
        // file mode.
        w.EnableWidgets(false, true);
        QCOMPARE(ui->multPageCB->isEnabled(), multiPageEnabled);
        QCOMPARE(ui->multPageCB->isChecked(), multiPageEnabled);
        QVERIFY(!ui->photoBtn->isEnabled());
        // Swapping the arguments turns the photo, strip and settings controls on and the device
        // box off. The multi-page rule still holds.
        w.EnableWidgets(true, false);
        QVERIFY(!ui->devlistcomb->isEnabled());
        QVERIFY(ui->photoBtn->isEnabled() && ui->imgshowwidgt->isEnabled() && ui->setBtn->isEnabled());
        QCOMPARE(ui->multPageCB->isEnabled(), multiPageEnabled);
    }

    void ownSignalsAreQueued()
    {
        MainWindow::UseCameraLibraryForTests("/nonexistent/libMorvPlimoManager.so");
        MainWindow w;
        StdoutCapture out;
        // Emitting directly does not run the window's handlers at once, because its connections
        // are queued. The first capture therefore sees nothing from them.
        emit w.deviceListFresh();
        emit w.deviceChange("change,0,Cam,1,2");
        QVERIFY(!out.finish().contains("ondeviceListFresh"));
        StdoutCapture later;
        // Queued calls run only once events are processed. The second capture records their entry
        // messages.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QByteArray text = later.finish();
        QVERIFY(text.contains("IN [func-ondeviceListFresh]"));
        QVERIFY(text.contains("[ondeviceChange] enter change,0,Cam,1,2"));
    }
};

// QTEST_MAIN supplies main and the application object. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
