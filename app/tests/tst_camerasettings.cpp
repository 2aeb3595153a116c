// Opening a camera with its model's settings file, writing it back on close,
// and changing the resolution.
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>

#include "mainwindowaccess.h"
#include "stdoutcapture.h"
#include "withoutpermissionoverride.h"

namespace {
const int kVid = 0x1234;
const int kPid = 0x00ab;
const char kResList[] = "[{\"res-no\":0,\"res-w\":2592,\"res-h\":1944},"
                        "{\"res-no\":1,\"res-w\":1920,\"res-h\":1080},"
                        "{\"res-no\":2,\"res-w\":640,\"res-h\":480}]";
} // namespace

// Each test drives a fresh window and the fake camera library. HOME points at a temporary folder,
// so the per-model settings file and the default save path are created inside it. Cameras are
// attached and detached through fake hotplug events rather than real devices.
class TestCameraSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    FakeCamera m_fake{FAKECAMERA_COMPLETE};
    MainWindow* m_window = nullptr;

    Ui::MainWindow* ui() { return MainWindowTestAccess::ui(*m_window); }
    const CameraSettings& settings() { return MainWindowTestAccess::settings(*m_window); }
    QString backupFolder() { return m_home.path() + "/.config/solvane/plimo-base/backup"; }
    // The settings file is named after the model: vid and pid in lower-case hex without leading
    // zeros, joined by '*'. Here 0x1234 and 0x00ab give "1234*ab.ini", which matches the vid=1234
    // and pid=ab keys the window writes into the file.
    QString settingsFile() { return backupFolder() + "/1234*ab.ini"; }

    // Sends one hotplug event in the library's own JSON form, then settles the event loop.
    // Settling lets the queued chain of device events (open on add, close on remove) finish before
    // the test checks anything.
    void plug(int index, const char* action)
    {
        m_fake.hotplug(HotplugJson(index, kVid, kPid, "DocCam", action).constData());
        Settle();
    }

    // The status of the first device record, or -1 when no device is listed. In these tests 1
    // means opened and streaming, and 0 means listed but not open.
    int status()
    {
        auto& devices = MainWindowTestAccess::devices(*m_window);
        return devices.empty() ? -1 : devices.front().status;
    }

    // Prepares a stored settings file before a camera is plugged in. The folder must exist before
    // QSettings writes. The values reach disk when the local QSettings is destroyed at the end of
    // this method.
    void writeSettings(const QMap<QString, QVariant>& values)
    {
        QDir().mkpath(backupFolder());
        QSettings s(settingsFile(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            s.setValue(it.key(), it.value());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Every later folder lookup in this process reads the redirected HOME, including the
        // settings folder and the default save path.
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_fake.ok());
    }

    void init()
    {
        // Removing the whole .config tree means each test starts with no stored settings file for
        // the model.
        QDir(m_home.path() + "/.config").removeRecursively();
        m_fake.reset();
        // Three MJPG sizes, with the camera currently on res-no 1 (1920*1080), unless a test sets
        // another list.
        m_fake.setResolutionList(kResList, 3, 1);
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        m_window = new MainWindow;
        m_window->show();
        // Waits until the window has registered its hotplug callback with the library, so the
        // hotplug events sent later have a receiver.
        QTRY_VERIFY(m_fake.log().contains("RegCallBackCameraChange"));
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void firstOpenUsesDefaultsAndCloseWritesAllKeys()
    {
        QVERIFY(!QFile::exists(settingsFile()));
        plug(0, "add");
        // With no file, the resolution box lists all three sizes and selects the camera's current
        // one. Quality falls back to 95 and the save path to HOME.
        QCOMPARE(status(), 1);
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("1920*1080")); // the camera's current one
        QCOMPARE(ui()->dpilistcomb->count(), 3);
        QCOMPARE(ui()->filemodecomb->currentText(), QString("jpg"));
        QVERIFY(!ui()->multPageCB->isEnabled() && !ui()->multPageCB->isChecked());
        QCOMPARE(ui()->colormodecomb->currentText(), QString::fromUtf8("彩色"));
        QCOMPARE(ui()->cropstylecomb->currentText(), QString::fromUtf8("无"));
        QCOMPARE(ui()->rotatestylecomb->currentText(), QString::fromUtf8("无"));
        QCOMPARE(settings().jpgQuality(), 95);
        QCOMPARE(settings().savePath(), m_home.path());

        // The settings are the user's own.
        struct stat st;
        QCOMPARE(stat(backupFolder().toUtf8().constData(), &st), 0);
        // Only the permission bits are compared: read, write and search for the owner, nothing for
        // group or others.
        QCOMPARE(st.st_mode & 0777, 0700u);

        // Removing the camera closes it, and closing is what writes the settings file.
        plug(0, "remove");
        QCOMPARE(status(), -1);
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The check is on exact text. Groups appear in the order device, file, image. The
        // non-ASCII crop and rotate values appear in QSettings' escaped form, so the comparison is
        // byte-exact.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 // Qt writes the keys of a group sorted.
                 QString("[device]\npid=ab\nres=1920*1080\nvid=1234\n\n"
                         "[file]\nmultpage=false\npath=%1\nquality=95\ntype=jpg\n\n"
                         "[image]\ncolor=0\ncrop-type=\\x65e0\nrotate=\\x65e0\n")
                     .arg(m_home.path()));
    }

    void storedChoicesComeBackAndAreWrittenAgain()
    {
        QTemporaryDir saveDir;
        // Stores a non-default value under every key the window reads, so each one can be seen to
        // come back.
        writeSettings({{"device/res", "640*480"},
                       {"file/path", saveDir.path()},
                       {"file/type", "pdf"},
                       {"file/multpage", true},
                       {"file/quality", 50},
                       {"image/color", 2},
                       {"image/crop-type", QString::fromUtf8("自动裁切")},
                       {"image/rotate", QString::fromUtf8("右旋90度")}});
        plug(0, "add");
        // The stored 640*480 is entry 2 of the list, so the camera is set to res-no 2 before
        // capture starts.
        QVERIFY2(m_fake.log().contains("SetCurResolutionNo(0,2);StartCapture(0);"), m_fake.log().constData());
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("640*480"));
        QCOMPARE(ui()->filemodecomb->currentText(), QString("pdf"));
        QVERIFY(ui()->multPageCB->isEnabled() && ui()->multPageCB->isChecked());
        QCOMPARE(ui()->colormodecomb->currentText(), QString::fromUtf8("黑白"));
        QCOMPARE(ui()->colormodecomb->currentData().toInt(), 2);
        QCOMPARE(ui()->cropstylecomb->currentData().toInt(), 0);
        QCOMPARE(ui()->rotatestylecomb->currentData().toInt(), 2);
        QCOMPARE(settings().jpgQuality(), 50);
        QCOMPARE(settings().savePath(), saveDir.path());

        // File mode: bmp unchecks and disables the multi-page box; ofd enables it unchecked.
        ui()->filemodecomb->setCurrentText("bmp");
        QVERIFY(!ui()->multPageCB->isEnabled() && !ui()->multPageCB->isChecked());
        ui()->filemodecomb->setCurrentText("ofd");
        QVERIFY(ui()->multPageCB->isEnabled() && !ui()->multPageCB->isChecked());
        ui()->multPageCB->setChecked(true);

        // The choices changed after opening (ofd, multi-page on) are the ones written back at
        // close. The untouched stored values are written unchanged.
        plug(0, "remove");
        QSettings s(settingsFile(), QSettings::IniFormat);
        QCOMPARE(s.value("device/res").toString(), QString("640*480"));
        QCOMPARE(s.value("file/type").toString(), QString("ofd"));
        QCOMPARE(s.value("file/multpage").toString(), QString("true"));
        QCOMPARE(s.value("file/quality").toInt(), 50);
        QCOMPARE(s.value("file/path").toString(), saveDir.path());
        QCOMPARE(s.value("image/color").toInt(), 2);
        QCOMPARE(s.value("image/crop-type").toString(), QString::fromUtf8("自动裁切"));
        QCOMPARE(s.value("image/rotate").toString(), QString::fromUtf8("右旋90度"));

        // Plugged in again, the camera comes back as it was left.
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        plug(1, "add");
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("640*480"));
        QCOMPARE(ui()->filemodecomb->currentText(), QString("ofd"));
        QVERIFY(ui()->multPageCB->isChecked());
    }

    // Each row stores one bad value under one key. The rest of the file is left empty, so every
    // other setting must also come out as its default.
    void unusableStoredValuesFallBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("quality 0") << "file/quality" << QVariant(0);
        QTest::newRow("quality 101") << "file/quality" << QVariant(101);
        QTest::newRow("quality not a number") << "file/quality" << QVariant("high");
        QTest::newRow("missing folder") << "file/path" << QVariant("/nonexistent/folder");
        QTest::newRow("a file, not a folder") << "file/path" << QVariant("/etc/hostname");
        QTest::newRow("folder of another user") << "file/path" << QVariant("/proc");
        QTest::newRow("type in upper case") << "file/type" << QVariant("PDF");
        QTest::newRow("resolution not offered") << "device/res" << QVariant("800*600");
        QTest::newRow("colour out of range") << "image/color" << QVariant(7);
        QTest::newRow("unknown rotation") << "image/rotate" << QVariant("sideways");
    }
    // Whatever the bad key, the camera still opens and every checked setting equals the defaults
    // of a first open. One bad value therefore does not stop the others from loading.
    void unusableStoredValuesFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        writeSettings({{key, stored}});
        plug(0, "add");
        QCOMPARE(status(), 1);
        QCOMPARE(settings().jpgQuality(), 95);
        QCOMPARE(settings().savePath(), m_home.path());
        QCOMPARE(ui()->filemodecomb->currentText(), QString("jpg"));
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("1920*1080"));
        QCOMPARE(ui()->colormodecomb->currentIndex(), 0);
        QCOMPARE(ui()->rotatestylecomb->currentIndex(), 0);
    }

    void failuresWhileOpening_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("log");
        // The expected log is a prefix: "open" must stop right after Open, and the other rows must
        // close the device again after the failing step.
        QTest::newRow("open") << "Open" << -31 << QByteArray("Open(0);");
        QTest::newRow("capture") << "StartCapture" << -35
                                 << QByteArray("Open(0);GetResolutionList(0);GetCurResolutionNo(0);"
                                               "SetCurResolutionNo(0,0);StartCapture(0);Close(0);");
        QTest::newRow("no resolution list")
            << "" << 0 << QByteArray("Open(0);GetResolutionList(0);Close(0);");
    }
    void failuresWhileOpening()
    {
        QFETCH(QString, function);
        QFETCH(int, result);
        QFETCH(QByteArray, log);
        m_fake.reset();
        if (function.isEmpty())
            m_fake.setResolutionList(nullptr, 0, 0);
        else
            m_fake.setResult(function.toUtf8().constData(), result);
        m_fake.hotplug(HotplugJson(0, kVid, kPid, "DocCam", "add").constData());
        // Only two rounds of event processing are done here instead of Settle: one handles the
        // hotplug event and the second handles the open it queues. The log is then compared as a
        // prefix.
        QCoreApplication::processEvents(); // the event, the switch
        QCoreApplication::processEvents();
        QVERIFY2(m_fake.log().startsWith(log), m_fake.log().constData());
        QCOMPARE(status(), 0);
        QVERIFY(!ui()->photoBtn->isEnabled());
        // An empty resolution box shows that the failure path returned before the boxes were
        // filled.
        QCOMPARE(ui()->dpilistcomb->count(), 0); // the boxes were not filled
    }

    void previewSaysWhyAndChoosingAgainRetries_data()
    {
        QTest::addColumn<QString>("function"); // made to fail, with result
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("resList"); // "-": none at all
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("says");
        using P = PreviewStatus::Problem;
        // Each row pairs an injected failure with the problem the preview status must report and a
        // piece of its text. The error codes are passed through so they can show up in that text.
        QTest::newRow("open refused") << "Open" << -31 << QString(kResList) << int(P::OpenFailed)
                                      << QString::fromUtf8("打开失败（错误 -31）");
        // The size refused too: what a device held by another program does.
        QTest::newRow("busy") << "SetCurResolutionNo" << -35 << QString(kResList) << int(P::Busy)
                              << QString::fromUtf8("正被其他程序使用");
        QTest::newRow("capture refused") << "StartCapture" << -36 << QString(kResList) << int(P::StartFailed)
                                         << QString::fromUtf8("无法开始采集（错误 -36）");
        QTest::newRow("no resolution list") << "" << 0 << "-" << int(P::NoMjpg) << QString::fromUtf8("MJPG");
        QTest::newRow("no MJPG size") << "" << 0 << "[]" << int(P::NoMjpg) << QString::fromUtf8("MJPG");
    }
    void previewSaysWhyAndChoosingAgainRetries()
    {
        QFETCH(QString, function);
        QFETCH(int, result);
        QFETCH(QString, resList);
        QFETCH(int, problem);
        QFETCH(QString, says);
        const PreviewStatus& preview = MainWindowTestAccess::status(*m_window);
        QCOMPARE(preview.Text(), QString::fromUtf8("未连接拍摄仪"));
        m_fake.reset();
        const QByteArray list = resList.toUtf8();
        // "-" passes a null list. "[]" passes a list with count 0. Any other value passes the
        // three sizes with current res-no 1.
        m_fake.setResolutionList(resList == "-" ? nullptr : list.constData(), resList == "[]" ? 0 : 3, 1);
        if (!function.isEmpty())
            m_fake.setResult(function.toUtf8().constData(), result);
        // The busy case also makes StartCapture fail, so that both setting the size and starting
        // capture refuse.
        if (function == "SetCurResolutionNo")
            m_fake.setResult("StartCapture", -35);
        plug(0, "add");
        QCOMPARE(status(), 0);
        QCOMPARE(int(preview.problem()), problem);
        QVERIFY2(preview.Text().contains(says), qPrintable(preview.Text()));
        QVERIFY(preview.Text().contains(QString::fromUtf8("重新选择")));

        // The camera is healthy again; choosing it again in the box opens it.
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        // Emitting activated(0) acts like the user picking the first device again from the box.
        // That pick is what triggers a new attempt to open it.
        emit ui()->devlistcomb->activated(0);
        Settle();
        QCOMPARE(status(), 1);
        QVERIFY(preview.Text().isEmpty());
        // Unplugged: nothing attached is said again.
        plug(0, "remove");
        QCOMPARE(preview.Text(), QString::fromUtf8("未连接拍摄仪"));
    }

    void startSizeWithoutMjpgOpensAtTheBoxEntry()
    {
        // The camera's current size (e.g. YUYV 640x480) is not in its MJPG list.
        m_fake.setResolutionList(kResList, 3, -37);
        plug(0, "add");
        QVERIFY2(m_fake.log().contains("GetCurResolutionNo(0);SetCurResolutionNo(0,0);StartCapture(0);"),
                 m_fake.log().constData());
        QCOMPARE(m_fake.currentResolution(), 0);
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("2592*1944"));
        QCOMPARE(MainWindowTestAccess::curResNo(*m_window), 0);
    }

    void rotationChosenWithoutCameraIsKeptForTheNextOne()
    {
        // The file says one rotation, but the user picks another before any camera is attached.
        writeSettings({{"image/rotate", QString::fromUtf8("左旋90度")}});
        QVERIFY(ui()->rotatestylecomb->isEnabled());
        ui()->rotatestylecomb->setCurrentText(QString::fromUtf8("旋转180度"));
        QCOMPARE(ui()->rotatestylecomb->currentData().toInt(), 3);
        plug(0, "add");
        QCOMPARE(status(), 1);
        // On open, the choice made without a camera wins over the stored rotation.
        QCOMPARE(ui()->rotatestylecomb->currentText(), QString::fromUtf8("旋转180度"));
        // Used once: the next open of the model brings back what was written.
        plug(0, "remove");
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        plug(1, "add");
        QCOMPARE(ui()->rotatestylecomb->currentText(), QString::fromUtf8("旋转180度"));
        ui()->rotatestylecomb->setCurrentText(QString::fromUtf8("无"));
        plug(1, "remove");
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        plug(2, "add");
        QCOMPARE(ui()->rotatestylecomb->currentText(), QString::fromUtf8("无"));
    }

    void withoutSettingsFolderChoicesAreKeptInMemory_data()
    {
        QTest::addColumn<bool>("unset"); // HOME unset, or a read-only HOME
        QTest::newRow("HOME unset") << true;
        QTest::newRow("HOME read-only") << false;
    }
    void withoutSettingsFolderChoicesAreKeptInMemory()
    {
        QFETCH(bool, unset);
        // The read-only folder is made first and used only when the row leaves HOME set. The unset
        // row clears HOME entirely.
        WithoutPermissionOverride asAUser; // root would write into the read-only HOME
        QTemporaryDir readOnly;
        QVERIFY(QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray home = qgetenv("HOME");
        if (unset)
            qunsetenv("HOME");
        else
            qputenv("HOME", readOnly.path().toUtf8());
        plug(0, "add");
        const PreviewStatus& preview = MainWindowTestAccess::status(*m_window);
        QCOMPARE(status(), 1);
        // With no usable settings folder the camera still opens, but the preview status carries a
        // note.
        QVERIFY(!preview.Note().isEmpty());
        ui()->dpilistcomb->setCurrentText("640*480");
        ui()->filemodecomb->setCurrentText("pdf");
        plug(0, "remove");
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        // Without a file, the resolution and file type chosen before the close come back from
        // memory on the next open of the same model.
        plug(1, "add");
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("640*480"));
        QCOMPARE(ui()->filemodecomb->currentText(), QString("pdf"));
        QVERIFY(!QFile::exists(settingsFile()));
        qputenv("HOME", home);
        // Write permission is restored so the temporary folder can be removed and the next open
        // can create its settings file.
        QVERIFY(
            QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // With a usable HOME again the note goes at the next open.
        plug(1, "remove");
        plug(2, "add");
        QVERIFY(preview.Note().isEmpty());
    }

    void changingResolutionRestartsTheStream()
    {
        plug(0, "add");
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        ui()->dpilistcomb->setCurrentText("2592*1944");
        // A new size closes and reopens the device, sets res-no 0, starts capture, and reads back
        // the current number. Init had already set the list, but reset cleared it, so it is set
        // again.
        QCOMPARE(m_fake.log(), QByteArray("Close(0);Open(0);SetCurResolutionNo(0,0);StartCapture(0);"
                                          "GetCurResolutionNo(0);"));
        QCOMPARE(MainWindowTestAccess::curResNo(*m_window), 0);
        // The one in use again: nothing happens.
        m_fake.reset();
        // QComboBox emits no change when the current index is set again, so the camera sees no
        // calls.
        ui()->dpilistcomb->setCurrentIndex(ui()->dpilistcomb->currentIndex());
        QCOMPARE(m_fake.log(), QByteArray());
        // The file learns it when the camera is closed.
        QVERIFY(!QFile::exists(settingsFile()));
        plug(0, "remove");
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("device/res").toString(),
                 QString("2592*1944"));
    }

    void failedRestartFallsBackToThePreviousResolution()
    {
        plug(0, "add");
        m_fake.reset();
        m_fake.setResolutionList(kResList, 3, 1);
        // The new size fails once, the old one comes back.
        m_fake.failOnce("StartCapture", -35);
        ui()->dpilistcomb->setCurrentText("640*480");
        QVERIFY2(m_fake.log().contains("SetCurResolutionNo(0,2);StartCapture(0);GetCurResolutionNo(0);"
                                       "Close(0);Open(0);SetCurResolutionNo(0,1);StartCapture(0);"),
                 m_fake.log().constData());
        QCOMPARE(status(), 1);
        QCOMPARE(ui()->dpilistcomb->currentText(), QString("1920*1080"));
        QCOMPARE(MainWindowTestAccess::curResNo(*m_window), 1);
    }

    void restartThatCannotRecoverClosesTheCamera()
    {
        plug(0, "add");
        // setResult makes Open fail on every call, so the reopen after the size change cannot
        // succeed. The camera stays closed, and the device box stays usable for another try.
        m_fake.setResult("Open", -31);
        ui()->dpilistcomb->setCurrentText("640*480");
        QCOMPARE(status(), 0);
        QVERIFY(!ui()->photoBtn->isEnabled());
        QVERIFY(ui()->devlistcomb->isEnabled());
        // Its file keeps the size it last ran at.
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("device/res").toString(),
                 QString("1920*1080"));
    }
};

QTEST_MAIN(TestCameraSettings)
#include "tst_camerasettings.moc"
