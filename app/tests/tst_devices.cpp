// Cameras arriving and leaving: the device list, the device box and which
// camera runs, driven through the hot-plug callback of a small fake library.
#include <QComboBox>
#include <QtTest>

#include "devicelist.h"
#include "devicemessage.h"
#include "mainwindowaccess.h"
#include "stdoutcapture.h"

namespace {
// These are the default vid and pid for plug(). The comma-separated device messages carry them in
// decimal, as 4660 and 171.
const int kVid = 0x1234;
const int kPid = 0x00ab;
} // namespace

// Each test function gets a fresh MainWindow bound to the fake library. HOME points into a
// temporary directory, so the window's configuration and backup files stay out of the real home.
class TestDevices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // The fake library lives as long as the test object, across every window; its log and preset
    // results are cleared in init().
    FakeCamera m_fake{FAKECAMERA_COMPLETE};
    MainWindow* m_window = nullptr;

    MainWindow& w() { return *m_window; }
    // MainWindowTestAccess reaches the window's private ui and device records, so tests can check
    // state and not only what is printed.
    Ui::MainWindow* ui() { return MainWindowTestAccess::ui(*m_window); }
    std::vector<_tag_unit_camera>& devices() { return MainWindowTestAccess::devices(*m_window); }

    // Feeds one JSON hot-plug event through the callback the window registered, then runs Settle()
    // so that queued handling has finished before the test checks anything. With the defaults, it
    // plugs in a camera with kVid and kPid.
    void plug(int index, const QString& name, const char* action = "add", int vid = kVid, int pid = kPid)
    {
        m_fake.hotplug(HotplugJson(index, vid, pid, name, action).constData());
        Settle();
    }

    // Each entry is written as "text=data", where the data is the camId; for example, the second
    // DocCam at camId 1 gives "DocCam1=1".
    QStringList boxTexts()
    {
        QStringList texts;
        for (int i = 0; i < ui()->devlistcomb->count(); ++i)
            texts << ui()->devlistcomb->itemText(i) + "=" + ui()->devlistcomb->itemData(i).toString();
        return texts;
    }

    // Returns the camId of the record whose status is 1, or -1 when no record has that status. If
    // several did, the last one would win.
    int running()
    {
        int found = -1;
        for (const _tag_unit_camera& rec : devices())
            if (rec.status == 1)
                found = rec.index;
        return found;
    }

private slots:
    // HOME is set before any window exists, so every path the window derives from it lands in
    // m_home.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_fake.ok());
    }

    // The library path is set before the window is built, so that construction binds the fake.
    // QTRY_VERIFY polls the event loop until the window has registered its hot-plug callback. The
    // log is then cleared again, so each test starts from an empty log.
    void init()
    {
        m_fake.reset();
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        m_window = new MainWindow;
        m_window->show();
        QTRY_VERIFY(m_fake.log().contains("RegCallBackCameraChange"));
        m_fake.reset();
    }

    void cleanup()
    {
        // Each test deletes its window, so the next one starts with no device records and no open
        // camera.
        delete m_window;
        m_window = nullptr;
    }

    // Parse takes the action and index from the front and the vid and pid from the back, so a name
    // keeps whatever commas it holds. Fields that are not numbers become 0, and "-5" stays
    // negative.
    void messageFieldsAreReadFromBothEnds_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::newRow("plain") << "add,3,DocCam,4660,171"
                               << "add" << 3 << "DocCam" << 4660 << 171;
        QTest::newRow("comma in name") << "remove,1,Doc, Cam,X,4660,171"
                                       << "remove" << 1 << "Doc, Cam,X" << 4660 << 171;
        QTest::newRow("not numbers") << "add,x1,Cam,abc,-5"
                                     << "add" << 0 << "Cam" << 0 << -5;
        QTest::newRow("empty name") << "add,2,,1,2"
                                    << "add" << 2 << "" << 1 << 2;
        // Percent signs in a received name are kept literally.
        QTest::newRow("percent in name") << "add,4,Cam%1 %2,14940,257"
                                         << "add" << 4 << "Cam%1 %2" << 14940 << 257;
    }
    void messageFieldsAreReadFromBothEnds()
    {
        QFETCH(QString, message);
        const DeviceMessage m = DeviceMessage::Parse(message);
        QTEST(m.action, "action");
        QTEST(m.index, "index");
        QTEST(m.name, "name");
        QTEST(m.vid, "vid");
        QTEST(m.pid, "pid");
    }

    void messageIsBuiltFieldByField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << "DocCam"
                               << "add,3,DocCam,14940,257";
        QTest::newRow("comma") << "Doc, Cam"
                               << "add,3,Doc, Cam,14940,257";
        // A "%1" once took the next field: vid 257, pid 0.
        QTest::newRow("percent one") << "Cam%1"
                                     << "add,3,Cam%1,14940,257";
        // "%L1", "%2%3" and a lone "%" pass through Build unchanged as well. The Parse round trip
        // then recovers the name, vid and pid exactly.
        QTest::newRow("percent signs") << "%2%3 100% %L1"
                                       << "add,3,%2%3 100% %L1,14940,257";
    }
    void messageIsBuiltFieldByField()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QCOMPARE(DeviceMessage::Build("add", 3, name, 14940, 257), message);
        const DeviceMessage m = DeviceMessage::Parse(message);
        QCOMPARE(m.name, name);
        QCOMPARE(m.vid, 14940);
        QCOMPARE(m.pid, 257);
    }

    void modelNamesAreCutOnCharacterBoundaries()
    {
        // 21 three-byte characters make 63 bytes; one more cannot be cut in half.
        const QString chinese = QString::fromUtf8("拍").repeated(22);
        QCOMPARE(CutModelName(chinese), QString::fromUtf8("拍").repeated(21).toUtf8());
        // One ASCII byte plus 21 three-byte characters makes 64 bytes. Only 63 may stay, and the
        // last character cannot be cut, so the whole character is dropped, leaving 1 + 20×3 = 61
        // bytes.
        const QString mixed = QString("a") + QString::fromUtf8("拍").repeated(21); // 64 bytes
        QCOMPARE(CutModelName(mixed).size(), 61);
        // A name under the limit comes back byte for byte.
        QCOMPARE(CutModelName("short"), QByteArray("short"));
    }

    // The first camera is opened, its resolution list and current number are read, resolution 0 is
    // set and capture starts, in that order. Its entry is then selected and the photo and
    // resolution controls are enabled.
    void firstCameraIsOpenedAndSelected()
    {
        StdoutCapture out;
        plug(0, "DocCam");
        QCOMPARE(m_fake.log(), QByteArray("Open(0);GetResolutionList(0);GetCurResolutionNo(0);"
                                          "SetCurResolutionNo(0,0);StartCapture(0);"));
        QCOMPARE(boxTexts(), QStringList{"DocCam=0"});
        QCOMPARE(ui()->devlistcomb->currentIndex(), 0);
        QCOMPARE(running(), 0);
        QVERIFY(ui()->photoBtn->isEnabled() && ui()->dpilistcomb->isEnabled());
        const QByteArray text = out.finish();
        // The callback prints the raw JSON. The change handler prints the flattened comma message
        // built from it.
        QVERIFY(text.contains("MainWindow::hotplugCallBack:{"));
        QVERIFY(text.contains("[ondeviceChange] enter add,0,DocCam,4660,171\n"));
    }

    // Entries of one model are numbered by their place among same-named entries, not by camId. In
    // unplugging(), camId 2 becomes "DocCam1" once camId 1 has left. Cameras after the first are
    // neither opened nor selected.
    void secondCameraOfSameModelGetsNumberedName()
    {
        plug(0, "DocCam");
        plug(1, "DocCam");
        plug(2, "DocCam");
        QCOMPARE(boxTexts(), (QStringList{"DocCam=0", "DocCam1=1", "DocCam2=2"}));
        QCOMPARE(running(), 0); // the running camera keeps running
        QVERIFY(!m_fake.log().contains("Open(1)"));
        QCOMPARE(ui()->devlistcomb->currentText(), QString("DocCam"));
    }

    // A duplicate add leaves one record, yet the running-camera switch and the rebuild of the box
    // still run, as the printed trace shows.
    void repeatedAddAddsNothingButStillSwitchesAndRebuilds()
    {
        plug(0, "DocCam");
        StdoutCapture out;
        plug(0, "DocCam");
        QCOMPARE(devices().size(), size_t(1));
        QCOMPARE(boxTexts(), QStringList{"DocCam=0"});
        const QByteArray text = out.finish();
        QVERIFY(text.contains("[ondeviceRunningSwitch] Enter type:0"));
        QVERIFY(text.contains("IN [func-ondeviceListFresh]"));
    }

    // An action that is neither add nor remove touches no record and the camera keeps running, but
    // the box is still rebuilt.
    void otherActionsChangeNoRecord()
    {
        plug(0, "DocCam");
        StdoutCapture out;
        plug(0, "DocCam", "change");
        QCOMPARE(devices().size(), size_t(1));
        QCOMPARE(devices()[0].connect, 1);
        QCOMPARE(running(), 0);
        QVERIFY(out.finish().contains("IN [func-ondeviceListFresh]"));
    }

    // Choosing box position 1 closes the running camId 0 before opening camId 1. The choices of
    // the closed camera are then saved under a file name made from its vid and pid in hex.
    void choosingAnotherCameraSwitches()
    {
        plug(0, "DocCam");
        plug(1, "Scanner", "add", 0x5678, 0x1);
        m_fake.reset();
        ui()->devlistcomb->setCurrentIndex(1);
        Settle();
        QVERIFY2(m_fake.log().startsWith("Close(0);Open(1);"), m_fake.log().constData());
        QCOMPARE(running(), 1);
        QCOMPARE(ui()->devlistcomb->currentText(), QString("Scanner"));
        // The closed camera's choices were written to its model's file.
        QVERIFY(QFile::exists(m_home.path() + "/.config/solvane/plimo-base/backup/1234*ab.ini"));
    }

    // Three cameras, camIds 0 to 2, are plugged in. Row 1: camId 0 runs and leaves; box position 0
    // still exists and now holds camId 1, so camId 1 opens. Row 2: camId 2 runs and leaves;
    // position 2 no longer exists, so camId 0 opens. Row 3: camId 1 leaves while camId 0 runs, and
    // camId 0 keeps running.
    void unplugging_data()
    {
        QTest::addColumn<int>("selected");  // box position chosen before the unplug
        QTest::addColumn<int>("unplugged"); // camId pulled out
        QTest::addColumn<int>("opened");    // camId running afterwards
        QTest::addColumn<QStringList>("box");
        QTest::newRow("running camera, box position still in list")
            << 0 << 0 << 1 << QStringList{"DocCam=1", "DocCam1=2"};
        QTest::newRow("running camera, box position beyond the list")
            << 2 << 2 << 0 << QStringList{"DocCam=0", "DocCam1=1"};
        QTest::newRow("another camera") << 0 << 1 << 0 << QStringList{"DocCam=0", "DocCam1=2"};
    }
    void unplugging()
    {
        QFETCH(int, selected);
        QFETCH(int, unplugged);
        QFETCH(int, opened);
        QFETCH(QStringList, box);
        plug(0, "DocCam");
        plug(1, "DocCam");
        plug(2, "DocCam");
        ui()->devlistcomb->setCurrentIndex(selected);
        Settle();
        QCOMPARE(running(), selected);
        m_fake.reset();
        plug(unplugged, "DocCam", "remove");
        QCOMPARE(running(), opened);
        QCOMPARE(boxTexts(), box);
        QCOMPARE(devices().size(), size_t(2));
        // A Close for the unplugged camId is logged only when that camera was the one running.
        QCOMPARE(m_fake.log().contains("Close(" + QByteArray::number(unplugged) + ")"),
                 unplugged == selected);
    }

    // The stored model is the cut name, yet a remove event carrying the full name still matches
    // the record. The record is erased, the camera is closed, the box empties and the photo button
    // is disabled.
    void longNameWithCommaLeavesWhenUnplugged()
    {
        const QString name =
            QString::fromUtf8("文档拍摄仪, 型号").repeated(6); // over 63 bytes, commas inside
        plug(4, name);
        QCOMPARE(running(), 4);
        QCOMPARE(QByteArray(devices()[0].model), CutModelName(name));
        QCOMPARE(devices()[0].vid, kVid);
        QCOMPARE(devices()[0].pid, kPid);
        plug(4, name, "remove");
        QVERIFY(devices().empty());
        QCOMPARE(ui()->devlistcomb->count(), 0);
        QVERIFY(m_fake.log().contains("Close(4)"));
        QVERIFY(!ui()->photoBtn->isEnabled());
    }

    // Rows: text that is not JSON, JSON without an action, a name that is not a string, and a null
    // pointer in place of text.
    void unparsableEventsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("add,0,DocCam");
        QTest::newRow("missing action") << QByteArray("{\"index\":0,\"vid\":1,\"pid\":2,\"name\":\"A\"}");
        QTest::newRow("name not text")
            << QByteArray("{\"index\":0,\"vid\":1,\"pid\":2,\"name\":5,\"action\":\"add\"}");
        QTest::newRow("null text") << QByteArray();
    }
    void unparsableEventsAreDropped()
    {
        QFETCH(QByteArray, json);
        StdoutCapture out;
        // A null QByteArray is passed as nullptr, so the callback receives a null pointer and not
        // an empty string.
        m_fake.hotplug(json.isNull() ? nullptr : json.constData());
        Settle();
        QVERIFY(devices().empty());
        const QByteArray text = out.finish();
        // The callback still logs each arrival, but the dropped event never reaches
        // ondeviceChange.
        QVERIFY(text.contains("MainWindow::hotplugCallBack:"));
        QVERIFY(!text.contains("ondeviceChange"));
    }

    // Closing the window closes the running camera and nothing else. An add that arrives
    // afterwards opens nothing and does not rebuild the box, and no record has status 1 any more.
    void closingClosesTheCameraAndLateEventsOpenNothing()
    {
        plug(0, "DocCam");
        m_fake.reset();
        StdoutCapture out;
        w().close();
        QCOMPARE(m_fake.log(), QByteArray("Close(0);"));
        // An event already on its way when the window closed.
        m_fake.hotplug(HotplugJson(1, kVid, kPid, "DocCam", "add").constData());
        Settle();
        QCOMPARE(m_fake.log(), QByteArray("Close(0);"));
        QVERIFY(!out.finish().contains("IN [func-ondeviceListFresh]"));
        QCOMPARE(running(), -1);
    }

    // When Open fails with -31, the camera still gets its box entry but does not run, and the
    // photo button stays disabled. Once Open is given another result, the next event of any kind
    // makes the switch try again and succeed.
    void openFailureLeavesCameraClosedAndRetriesLater()
    {
        m_fake.setResult("Open", -31);
        plug(0, "DocCam");
        QCOMPARE(running(), -1);
        QCOMPARE(boxTexts(), QStringList{"DocCam=0"});
        QVERIFY(!ui()->photoBtn->isEnabled());
        m_fake.setResult("Open", -1000);
        plug(0, "DocCam", "change"); // any later event switches again
        QCOMPARE(running(), 0);
    }

    // Bits choose which fields Contains compares against the stored camera, as the rows show: 0x01
    // attached, 0x02 index, 0x04 model, 0x08 devname, 0x10 pid. With no bit set, nothing matches.
    // 0x1D tests everything but the index, so a different index is still found.
    void matchingBits_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("found");
        QTest::newRow("all fields") << "add,0,DocCam,4660,171" << 0x1F << true;
        QTest::newRow("no test selected") << "add,0,DocCam,4660,171" << 0 << false;
        QTest::newRow("index differs") << "add,9,DocCam,4660,171" << 0x02 << false;
        QTest::newRow("index differs, not tested") << "add,9,DocCam,4660,171" << 0x1D << true;
        QTest::newRow("model differs") << "add,0,Other,4660,171" << 0x04 << false;
        QTest::newRow("devname differs") << "add,0,Other,4660,171" << 0x08 << false;
        QTest::newRow("pid differs") << "add,0,DocCam,4660,1" << 0x10 << false;
        // Only the attached bit is tested, so an attached record matches whatever the other fields
        // hold.
        QTest::newRow("attached only, other fields untested") << "add,1,Gone,1,1" << 0x01 << true;
    }
    void matchingBits()
    {
        QFETCH(QString, message);
        QFETCH(int, bits);
        QFETCH(bool, found);
        DeviceList list;
        QVERIFY(list.Add(DeviceMessage::Parse("add,0,DocCam,4660,171")));
        QCOMPARE(list.Contains(DeviceMessage::Parse(message), bits), found);
    }

    // Add refuses a camera already held. Mask with a remove message marks camId 1 as detached.
    // Remove returns how many records it erased: attached|model|pid erases only camId 0, then
    // model alone erases the detached camId 1, leaving only camId 2.
    void removeOfErasesMatchingRecords()
    {
        DeviceList list;
        for (const char* m : {"add,0,DocCam,4660,171", "add,1,DocCam,4660,171", "add,2,Other,1,2"})
            QVERIFY(list.Add(DeviceMessage::Parse(m)));
        // The same camera again is not added twice.
        QVERIFY(!list.Add(DeviceMessage::Parse("add,1,DocCam,4660,171")));
        list.Mask(DeviceMessage::Parse("remove,1,DocCam,4660,171"));
        // Attached only: the detached camId 1 stays.
        const DeviceMessage docCam = DeviceMessage::Parse("x,0,DocCam,4660,171");
        QCOMPARE(list.Remove(docCam, 0x01 | 0x04 | 0x10), 1);
        QCOMPARE(list.records().size(), size_t(2));
        QCOMPARE(list.Remove(docCam, 0x04), 1);
        QCOMPARE(list.records().size(), size_t(1));
        QCOMPARE(list.records()[0].index, 2);
    }
};

// QTEST_MAIN creates a QApplication here, because the tests show a MainWindow.
QTEST_MAIN(TestDevices)
#include "tst_devices.moc"
