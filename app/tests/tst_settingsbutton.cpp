// The main window's settings button: the dialog preset with the open
// camera's save folder and JPG quality, the values taken back on OK only, and
// kept in the camera's settings file.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "csettingdlg.h"
#include "mainwindowaccess.h"
#include "modalanswer.h"
#include "stdoutcapture.h"

namespace {
// One resolution of 1920 by 1080, given to the fake camera before every add.
const char kResList[] = "[{\"res-no\":0,\"res-w\":1920,\"res-h\":1080}]";

template <typename T> T* Child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}

QString MakeFolder(const QString& path, mode_t mode)
{
    QDir().mkpath(path);
    chmod(path.toUtf8().constData(), mode);
    return path;
}
} // namespace

class TestSettingsButton : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_outside;
    FakeCamera m_fake{FAKECAMERA_COMPLETE};
    // Made in init and deleted in cleanup, so each test function gets a new window.
    MainWindow* m_window = nullptr;

    // The window's save folder and JPG quality in memory, read and set directly by the tests.
    _tag_file_argv& argv() { return MainWindowTestAccess::fileArgv(*m_window); }
    QPushButton* setBtn() { return MainWindowTestAccess::ui(*m_window)->setBtn; }
    // The camera's settings file. Its name carries 1234 and ab, the ids that plug() sends as
    // 0x1234 and 0xab.
    QString settingsFile() { return m_home.path() + "/.config/solvane/plimo-base/backup/1234*ab.ini"; }

    void plug(const char* action)
    {
        // Every event uses the same ids and name, so each add finds the same settings file.
        m_fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", action).constData());
        Settle();
    }

    // Answers the folder chooser, opened from the dialog, with a folder.
    static void ChooseFolder(CSettingDlg* dlg, const QString& folder)
    {
        ModalAnswer chooser;
        chooser.when<QFileDialog>([&](QFileDialog* fd) {
            // No name is typed, so the folder the chooser was moved to is what comes back.
            fd->setDirectory(folder);
            static_cast<QDialog*>(fd)->accept(); // public in the base
        });
        QTest::mouseClick(Child<QPushButton>(*dlg, "openfiledlgbtn"), Qt::LeftButton);
        QVERIFY(chooser.answered());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_outside.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_fake.ok());
    }

    void init()
    {
        // Dropping .config removes any settings file from an earlier test, so each test starts
        // without one.
        QDir(m_home.path() + "/.config").removeRecursively();
        m_fake.reset();
        // reset clears the fake, so the resolution list is given again before the window is built.
        m_fake.setResolutionList(kResList, 1, 0);
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        m_window = new MainWindow;
        m_window->show();
        // Waits until the window has registered its camera-change callback with the fake, and only
        // then sends the first hotplug.
        QTRY_VERIFY(m_fake.log().contains("RegCallBackCameraChange"));
        plug("add");
        QVERIFY(setBtn()->isEnabled());
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void okTakesFolderAndQuality()
    {
        const QString earlier = MakeFolder(m_home.path() + "/earlier", 0700);
        const QString chosen = MakeFolder(m_outside.path() + "/chosen", 0700);
        argv().savePath = earlier;
        // Quality 50 falls in the band of combo item 2, so the dialog must open at that item.
        argv().jpgQuality = 50;
        QString presetFolder;
        int presetItem = -1;
        QWidget* parent = nullptr;
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* dlg) {
            parent = dlg->parentWidget();
            presetFolder = Child<QLineEdit>(*dlg, "filepathEdit")->text();
            presetItem = Child<QComboBox>(*dlg, "imgPressB")->currentIndex();
            ChooseFolder(dlg, chosen);
            // Item 3 stands for quality 30.
            Child<QComboBox>(*dlg, "imgPressB")->setCurrentIndex(3);
            QTest::mouseClick(Child<QPushButton>(*dlg, "okBtn"), Qt::LeftButton);
        });
        // Collects what is printed while the dialog runs, so the slot's ok line can be checked.
        StdoutCapture out;
        QTest::mouseClick(setBtn(), Qt::LeftButton);
        const QByteArray printed = out.finish();
        QVERIFY(answer.answered());
        // The dialog is opened with the main window as its parent.
        QCOMPARE(parent, static_cast<QWidget*>(m_window));
        QCOMPARE(presetFolder, earlier);
        QCOMPARE(presetItem, 2);
        QVERIFY(printed.contains("[onslot_setbtn_setwidget] user clicked ok button\n"));
        QCOMPARE(argv().savePath, chosen);
        QCOMPARE(argv().jpgQuality, 30);
    }

    void rejectionKeepsBoth_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "close";
    }
    void rejectionKeepsBoth()
    {
        QFETCH(QString, how);
        const QString earlier = MakeFolder(m_home.path() + "/earlier", 0700);
        const QString chosen = MakeFolder(m_outside.path() + "/chosen", 0700);
        argv().savePath = earlier;
        // 70 is item 1, so choosing item 4 (quality 10) in the dialog changes the selection.
        argv().jpgQuality = 70;
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* dlg) {
            ChooseFolder(dlg, chosen);
            Child<QComboBox>(*dlg, "imgPressB")->setCurrentIndex(4);
            if (how == "cancel")
                QTest::mouseClick(Child<QPushButton>(*dlg, "cancelBtn"), Qt::LeftButton);
            else if (how == "escape")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                dlg->close();
        });
        StdoutCapture out;
        QTest::mouseClick(setBtn(), Qt::LeftButton);
        const QByteArray printed = out.finish();
        QVERIFY(answer.answered());
        // Cancel, Escape and closing all print the same cancel line.
        QVERIFY(printed.contains("[onslot_setbtn_setwidget] user clicked cancel button\n"));
        QCOMPARE(argv().savePath, earlier);
        QCOMPARE(argv().jpgQuality, 70);
    }

    // A save folder the dialog refuses as preset shows HOME in the dialog, and
    // OK alone takes HOME, with a message naming both folders.
    void refusedPresetThenOkGivesHome_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("chooseAnother");
        // Each kind of refused folder runs twice: once with OK pressed alone, and once with
        // another folder chosen first.
        for (bool choose : {false, true}) {
            const char* suffix = choose ? ", another chosen" : ", OK alone";
            QTest::addRow("group folder of another user%s", suffix) << "group" << choose;
            QTest::addRow("own folder without owner write bit%s", suffix) << "readonly" << choose;
            QTest::addRow("folder that vanished%s", suffix) << "vanished" << choose;
        }
    }
    void refusedPresetThenOkGivesHome()
    {
        QFETCH(QString, kind);
        QFETCH(bool, chooseAnother);
        QString earlier;
        if (kind == "group") {
            if (geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            // The folder belongs to another uid but shares the process's group with mode 0770. The
            // process can write through the group bits, yet the folder must still be refused.
            earlier = MakeFolder(m_outside.path() + "/group", 0770);
            QCOMPARE(chown(earlier.toUtf8().constData(), 65534, getegid()), 0);
        } else if (kind == "readonly") {
            // 0570 lacks the owner write bit.
            earlier = MakeFolder(m_outside.path() + "/readonly", 0570);
        } else {
            // This folder is never created.
            earlier = m_outside.path() + "/vanished";
        }
        const QString another = MakeFolder(m_outside.path() + "/another", 0700);
        argv().savePath = earlier;
        argv().jpgQuality = 95;
        QString shown;
        QString warning;
        ModalAnswer box;
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* dlg) {
            // Read before anything changes; the refused preset must already have been replaced by
            // HOME.
            shown = dlg->filePath();
            if (chooseAnother)
                ChooseFolder(dlg, another);
            Child<QComboBox>(*dlg, "imgPressB")->setCurrentIndex(1);
            // The message box is answered, and its text kept, only in OK-alone rows.
            if (!chooseAnother)
                box.when<QMessageBox>([&](QMessageBox* mb) {
                    warning = mb->text();
                    mb->accept();
                });
            QTest::mouseClick(Child<QPushButton>(*dlg, "okBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(setBtn(), Qt::LeftButton);
        QVERIFY(answer.answered());
        QCOMPARE(shown, m_home.path()); // the preset was refused
        QCOMPARE(argv().savePath, chooseAnother ? another : m_home.path());
        // Item 1 gives 70, and it is taken in every row.
        QCOMPARE(argv().jpgQuality, 70);
        QCOMPARE(box.answered(), !chooseAnother);
        if (!chooseAnother)
            QVERIFY2(warning.contains(earlier) && warning.contains(m_home.path()), qPrintable(warning));
        QSettings s(settingsFile(), QSettings::IniFormat);
        // The settings file records the folder actually taken.
        QCOMPARE(s.value("file/path").toString(), argv().savePath);
    }

    void folderLostBeforeOkNotTaken_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::newRow("removed") << "removed";
        QTest::newRow("write bit taken away") << "readonly";
    }
    void folderLostBeforeOkNotTaken()
    {
        QFETCH(QString, loss);
        const QString earlier = MakeFolder(m_home.path() + "/earlier", 0700);
        // The loss is added to the name, so each row gets its own folder.
        const QString chosen = MakeFolder(m_outside.path() + "/chosen-" + loss, 0700);
        argv().savePath = earlier;
        argv().jpgQuality = 95;
        QString warning;
        ModalAnswer box;
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* dlg) {
            ChooseFolder(dlg, chosen);
            Child<QComboBox>(*dlg, "imgPressB")->setCurrentIndex(2);
            // The folder is lost after it was chosen but before OK, so it must be checked again at
            // OK.
            if (loss == "removed")
                QVERIFY(QDir().rmdir(chosen));
            else
                QCOMPARE(chmod(chosen.toUtf8().constData(), 0500), 0);
            box.when<QMessageBox>([&](QMessageBox* mb) {
                warning = mb->text();
                mb->accept();
            });
            QTest::mouseClick(Child<QPushButton>(*dlg, "okBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(setBtn(), Qt::LeftButton);
        QVERIFY(answer.answered());
        QVERIFY(box.answered());
        // The message must name both the lost folder and the earlier one that is kept.
        QVERIFY2(warning.contains(chosen) && warning.contains(earlier), qPrintable(warning));
        QCOMPARE(argv().savePath, earlier);
        // Item 2 gives 50, and it is taken even though the folder is not.
        QCOMPARE(argv().jpgQuality, 50); // the quality is still taken
    }

    void keptInTheCameraSettingsFile()
    {
        const QString chosen = MakeFolder(m_outside.path() + "/kept", 0700);
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* dlg) {
            ChooseFolder(dlg, chosen);
            Child<QComboBox>(*dlg, "imgPressB")->setCurrentIndex(2);
            QTest::mouseClick(Child<QPushButton>(*dlg, "okBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(setBtn(), Qt::LeftButton);
        QVERIFY(answer.answered());

        {
            // Written at OK, before the camera is closed.
            QSettings s(settingsFile(), QSettings::IniFormat);
            QCOMPARE(s.value("file/quality").toInt(), 50);
            QCOMPARE(s.value("file/path").toString(), chosen);
        }
        // Unplugging must leave both values in the file.
        plug("remove");
        {
            QSettings s(settingsFile(), QSettings::IniFormat);
            QCOMPARE(s.value("file/quality").toInt(), 50);
            QCOMPARE(s.value("file/path").toString(), chosen);
        }
        // Other values in memory do not survive a replug; the file's do.
        argv().jpgQuality = 10;
        // The values in memory are changed, so after the replug the checks show values read from
        // the file.
        argv().savePath.clear();
        // As in init, the fake is reset and given its resolutions before the camera is added
        // again.
        m_fake.reset();
        m_fake.setResolutionList(kResList, 1, 0);
        plug("add");
        QCOMPARE(argv().jpgQuality, 50);
        QCOMPARE(argv().savePath, chosen);
    }

    // With photographs kept and the camera unplugged, the settings button
    // still works, and what OK took is in the camera's file at once, so the
    // camera comes back with it.
    void acceptedWhileUnpluggedInTheSettingsFile()
    {
        const QString chosen = MakeFolder(m_outside.path() + "/unplugged", 0700);
        argv().savePath = m_home.path();
        // A photograph kept in the strip (its file need not exist here).
        MainWindowTestAccess::strip(*m_window).Append_thumlist("0001", m_home.path() + "/kept.jpg");
        plug("remove");
        QVERIFY(setBtn()->isEnabled());
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* dlg) {
            ChooseFolder(dlg, chosen);
            Child<QComboBox>(*dlg, "imgPressB")->setCurrentIndex(3);
            QTest::mouseClick(Child<QPushButton>(*dlg, "okBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(setBtn(), Qt::LeftButton);
        QVERIFY(answer.answered());
        {
            QSettings s(settingsFile(), QSettings::IniFormat);
            // Item 3 gives 30, written at OK even though no camera is plugged in.
            QCOMPARE(s.value("file/quality").toInt(), 30);
            QCOMPARE(s.value("file/path").toString(), chosen);
            // A key written at the unplug survives the write at OK, so that write keeps the file's
            // other keys.
            QVERIFY(s.contains("device/res")); // the rest as written at the unplug
        }
        // 95 in memory must give way to the 30 from the file when the camera comes back.
        argv().jpgQuality = 95;
        m_fake.reset();
        m_fake.setResolutionList(kResList, 1, 0);
        plug("add");
        QCOMPARE(argv().jpgQuality, 30);
        QCOMPARE(argv().savePath, chosen);
    }
};

QTEST_MAIN(TestSettingsButton)
#include "tst_settingsbutton.moc"
