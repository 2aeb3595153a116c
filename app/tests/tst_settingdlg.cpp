// The settings dialog on its own: its form, the quality mapping, which save
// folders it takes, the folder chooser and how it is closed.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "csettingdlg.h"
#include "modalanswer.h"

namespace {
const uid_t kOtherUid = 65534;

// Finds a widget anywhere below the given one by object name and type, and returns null when no
// child of that name has type T.
template <typename T> T* Child(QWidget& dlg, const char* name)
{
    return dlg.findChild<T*>(QString::fromLatin1(name));
}

// A folder made with the given mode (the umask does not apply).
QString MakeFolder(const QString& path, mode_t mode)
{
    QDir().mkpath(path);
    // chmod after mkpath sets the exact bits, so 0577 stays 0577 whatever the umask. mkpath leaves
    // an existing folder alone, so the chmod also resets the mode when data rows reuse a path such
    // as /stored.
    chmod(path.toUtf8().constData(), mode);
    return path;
}
} // namespace

class TestSettingDlg : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // chooserStartsAt needs a folder outside HOME to see the chooser open at the stored folder
    // itself rather than at HOME.
    QTemporaryDir m_outside; // a folder tree beside HOME, not inside it

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_outside.isValid());
        // HOME is set before any dialog is built, because every test compares the dialog's default
        // folder with m_home.path().
        qputenv("HOME", m_home.path().toUtf8());
    }

    void freshDialog()
    {
        CSettingDlg dlg;
        // A new dialog stores HOME as its folder and quality 95, which is combo item 0.
        QCOMPARE(dlg.filePath(), m_home.path());
        QCOMPARE(dlg.ImgQuality(), 95);
        QCOMPARE(Child<QLineEdit>(dlg, "filepathEdit")->text(), m_home.path());
        auto* tabs = Child<QTabWidget>(dlg, "settingWidget");
        QCOMPARE(tabs->count(), 3);
        // The third tab is the one shown first.
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString::fromUtf8("关于"));
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("设置"));
        QVERIFY(!dlg.windowIcon().isNull());
        QCOMPARE(dlg.objectName(), QString("CSettingDlg"));
        // Size, minimum size and maximum size are all equal, so the dialog cannot be resized.
        QCOMPARE(dlg.size(), QSize(692, 448));
        QCOMPARE(dlg.minimumSize(), QSize(692, 448));
        QCOMPARE(dlg.maximumSize(), QSize(692, 448));
        // folderChosen() is false until a folder is taken from the chooser.
        QVERIFY(!dlg.folderChosen());

        // Without HOME the stored folder is empty.
        const QByteArray home = qgetenv("HOME");
        // HOME is unset only while the second dialog is built and is restored at once, so later
        // tests still see the temporary folder.
        qunsetenv("HOME");
        CSettingDlg homeless;
        qputenv("HOME", home);
        QCOMPARE(homeless.filePath(), QString());
    }

    // Each row gives a widget's object name, its parent's object name, its geometry in that
    // parent, the text it shows and whether it is enabled. The text is compared only for labels
    // and buttons.
    void formWidgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("settingWidget") << "settingWidget"
                                       << "CSettingDlg" << QRect(10, 10, 671, 381) << "" << true;
        QTest::newRow("frame") << "frame"
                               << "tab" << QRect(10, 40, 641, 91) << "" << true;
        QTest::newRow("label_13") << "label_13"
                                  << "frame" << QRect(20, 10, 67, 21) << "曝光率:" << true;
        QTest::newRow("label_14") << "label_14"
                                  << "frame" << QRect(390, 10, 67, 17) << "对比度:" << true;
        QTest::newRow("label_15") << "label_15"
                                  << "frame" << QRect(20, 50, 41, 17) << "亮度:" << true;
        QTest::newRow("defaultbtn") << "defaultbtn"
                                    << "frame" << QRect(460, 60, 97, 26) << "恢复默认值" << false;
        QTest::newRow("horizontalSlider") << "horizontalSlider"
                                          << "frame" << QRect(90, 10, 171, 21) << "" << false;
        QTest::newRow("horizontalSlider_2") << "horizontalSlider_2"
                                            << "frame" << QRect(460, 10, 171, 21) << "" << false;
        QTest::newRow("horizontalSlider_3") << "horizontalSlider_3"
                                            << "frame" << QRect(90, 50, 171, 21) << "" << false;
        QTest::newRow("label_16") << "label_16"
                                  << "tab" << QRect(10, 20, 81, 17) << "摄像头设置" << true;
        QTest::newRow("frame_2") << "frame_2"
                                 << "tab_4" << QRect(10, 10, 651, 111) << "" << true;
        QTest::newRow("label_11") << "label_11"
                                  << "frame_2" << QRect(20, 10, 67, 17) << "保存路径" << true;
        QTest::newRow("filepathEdit") << "filepathEdit"
                                      << "frame_2" << QRect(20, 30, 561, 27) << "" << true;
        QTest::newRow("openfiledlgbtn") << "openfiledlgbtn"
                                        << "frame_2" << QRect(590, 30, 51, 26) << "..." << true;
        QTest::newRow("label_12") << "label_12"
                                  << "frame_2" << QRect(20, 80, 101, 17) << "JPG图像品质:" << true;
        QTest::newRow("imgPressB") << "imgPressB"
                                   << "frame_2" << QRect(110, 70, 141, 31) << "" << true;
        QTest::newRow("layoutWidget") << "layoutWidget"
                                      << "tab_3" << QRect(110, 40, 431, 261) << "" << true;
        QTest::newRow("okBtn") << "okBtn"
                               << "CSettingDlg" << QRect(570, 410, 97, 26) << "确定" << true;
        QTest::newRow("cancelBtn") << "cancelBtn"
                                   << "CSettingDlg" << QRect(440, 410, 97, 26) << "取消" << true;
    }
    void formWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        CSettingDlg dlg;
        // findChild searches the whole tree, so widgets on every tab page are found by name alone.
        QWidget* w = dlg.findChild<QWidget*>(name);
        QVERIFY(w != nullptr);
        // A tab page's widget sits in the tab widget's stack; its page is the parent.
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QCOMPARE(w->isEnabled(), enabled);
        // qobject_cast gives null for other types, so frames, sliders, the line edit and the combo
        // box skip the text check and ignore their empty text column.
        if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(w))
            QCOMPARE(button->text(), text);
    }

    void aboutTabAndTabTexts()
    {
        CSettingDlg dlg;
        // The three pages must come in the order tab, tab_4, tab_3.
        auto* tabs = Child<QTabWidget>(dlg, "settingWidget");
        QCOMPARE(tabs->widget(0)->objectName(), QString("tab"));
        QCOMPARE(tabs->widget(1)->objectName(), QString("tab_4"));
        QCOMPARE(tabs->widget(2)->objectName(), QString("tab_3"));
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("首选项"));
        QCOMPARE(tabs->tabText(1), QString::fromUtf8("文件保存"));
        QCOMPARE(Child<QLabel>(dlg, "softnamekeylable")->text(), QString::fromUtf8("软件名称:"));
        QCOMPARE(Child<QLabel>(dlg, "softnamevaluelable")->text(),
                 QString::fromUtf8("Velmora拍摄仪数字化采集系统"));
        QCOMPARE(Child<QLabel>(dlg, "softinfolabel")->text(), QString::fromUtf8("软件信息:"));
        QCOMPARE(Child<QLabel>(dlg, "softinfovaluelable")->text(), QString("PlimoBase 202101"));
        QVERIFY(!Child<QLabel>(dlg, "label")->text().isEmpty());
        // Each of the five labels on that page uses a 14-point font.
        for (const char* name :
             {"softnamekeylable", "softnamevaluelable", "softinfolabel", "softinfovaluelable", "label"})
            QCOMPARE(Child<QLabel>(dlg, name)->font().pointSize(), 14);
        auto* box = Child<QComboBox>(dlg, "imgPressB");
        // Only the first and last of the five items are checked by text; qualityMapping covers
        // what each item means.
        QCOMPARE(box->count(), 5);
        QCOMPARE(box->itemText(0), QString::fromUtf8("最优品质(100%)"));
        QCOMPARE(box->itemText(4), QString::fromUtf8("最大压缩(10%)"));
    }

    // Each row gives the quality passed to SetImgQuality, the combo item it must select, and the
    // quality ImgQuality then reports. The bands are 90 and up for item 0 and 95, 70 to 89 for
    // item 1 and 70, 50 to 69 for item 2 and 50, 30 to 49 for item 3 and 30, and anything below 30
    // for item 4 and 10. Zero and negative values fall into the last band.
    void qualityMapping_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("answer");
        const struct
        {
            int quality, item, answer;
        } rows[] = {{100, 0, 95}, {95, 0, 95}, {90, 0, 95}, {89, 1, 70}, {70, 1, 70},
                    {69, 2, 50},  {50, 2, 50}, {49, 3, 30}, {30, 3, 30}, {29, 4, 10},
                    {10, 4, 10},  {0, 4, 10},  {-5, 4, 10}};
        for (const auto& r : rows)
            QTest::addRow("%d", r.quality) << r.quality << r.item << r.answer;
    }
    void qualityMapping()
    {
        QFETCH(int, quality);
        QFETCH(int, item);
        QFETCH(int, answer);
        CSettingDlg dlg;
        // Start from another item so that a selection that does not move shows.
        Child<QComboBox>(dlg, "imgPressB")->setCurrentIndex(item == 2 ? 3 : 2);
        dlg.SetImgQuality(quality);
        QCOMPARE(Child<QComboBox>(dlg, "imgPressB")->currentIndex(), item);
        // ImgQuality reports the band's fixed value, not the number passed in, so 89 reads back as
        // 70.
        QCOMPARE(dlg.ImgQuality(), answer);
    }

    void qualityRoundTrips()
    {
        CSettingDlg dlg;
        // Each band value reads back unchanged. The final 95 checks a move from item 4 back to
        // item 0.
        for (int q : {95, 70, 50, 30, 10, 95}) {
            dlg.SetImgQuality(q);
            QCOMPARE(dlg.ImgQuality(), q);
        }
        // With no item selected (index -1), ImgQuality gives 10, the same as the last item.
        Child<QComboBox>(dlg, "imgPressB")->setCurrentIndex(-1);
        QCOMPARE(dlg.ImgQuality(), 10);
    }

    void checkWritable_data()
    {
        // result is 0 for a folder that is accepted and -1 for one that is refused.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::newRow("own folder") << MakeFolder(m_home.path() + "/own", 0700) << 0;
        // The owner write bit alone is enough: 0200 has no read or search bit, yet it is accepted.
        QTest::newRow("own folder, owner write bit only") << MakeFolder(m_home.path() + "/w", 0200) << 0;
        // 0577 grants everything except owner write, and it is refused.
        QTest::newRow("own folder without owner write bit")
            << MakeFolder(m_home.path() + "/readonly", 0577) << -1;
        QTest::newRow("missing") << m_home.path() + "/missing" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void checkWritable()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        CSettingDlg dlg;
        // checkWritable takes a C string, so the path is passed as UTF-8 bytes.
        QCOMPARE(dlg.checkWritable(path.toUtf8().constData()), result);
        // SetFilePath returns the same result as checkWritable for the same path.
        QCOMPARE(dlg.SetFilePath(path), result);
        // On a refusal both the stored folder and the line edit keep what they had, which here is
        // HOME from construction.
        QCOMPARE(dlg.filePath(), result == 0 ? path : m_home.path());
        QCOMPARE(Child<QLineEdit>(dlg, "filepathEdit")->text(), result == 0 ? path : m_home.path());
    }

    void folderOfAnotherUserRefused()
    {
        // Giving a folder to another uid with chown needs root, so the test is skipped without it.
        if (geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        CSettingDlg dlg;
        const QString mine = MakeFolder(m_home.path() + "/mine", 0700);
        QCOMPARE(dlg.SetFilePath(mine), 0);
        for (mode_t mode : {0777, 0770, 0700}) {
            // arg(mode, 0, 8) writes the mode in octal, which gives folders other777, other770 and
            // other700.
            const QString other = MakeFolder(m_outside.path() + QString("/other%1").arg(mode, 0, 8), mode);
            QCOMPARE(chown(other.toUtf8().constData(), kOtherUid, 0), 0);
            // Even a 0777 folder is refused once another user owns it, and this test runs as root.
            // So the refusal does not depend on whether the process can write there.
            QCOMPARE(dlg.SetFilePath(other), -1);
            // After each refusal the folder accepted earlier is still stored and shown.
            QCOMPARE(dlg.filePath(), mine);
            QCOMPARE(Child<QLineEdit>(dlg, "filepathEdit")->text(), mine);
        }
    }

    void typedTextNotTaken()
    {
        const QString stored = MakeFolder(m_home.path() + "/stored", 0700);
        const QString typed = MakeFolder(m_home.path() + "/typed", 0700);
        CSettingDlg dlg;
        QCOMPARE(dlg.SetFilePath(stored), 0);
        ModalAnswer answer;
        // The callback acts on the dialog while exec() below is running, and answered() confirms
        // afterwards that it ran.
        answer.when<CSettingDlg>([&](CSettingDlg* d) {
            auto* edit = Child<QLineEdit>(*d, "filepathEdit");
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::mouseClick(Child<QPushButton>(*d, "okBtn"), Qt::LeftButton);
        });
        // OK still accepts the dialog even though the edit's text differs from the stored folder.
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(answer.answered());
        QCOMPARE(Child<QLineEdit>(dlg, "filepathEdit")->text(), typed);
        // The typed text stays in the edit after the dialog closes, but filePath() still gives the
        // folder set through SetFilePath, so text typed in the box is never stored.
        QCOMPARE(dlg.filePath(), stored);
    }

    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Only the OK button gives Accepted; Cancel, Escape and closing the window all give
        // Rejected.
        QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("window closed") << "close" << int(QDialog::Rejected);
    }
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        CSettingDlg dlg;
        ModalAnswer answer;
        answer.when<CSettingDlg>([&](CSettingDlg* d) {
            if (how == "ok")
                QTest::mouseClick(Child<QPushButton>(*d, "okBtn"), Qt::LeftButton);
            else if (how == "cancel")
                QTest::mouseClick(Child<QPushButton>(*d, "cancelBtn"), Qt::LeftButton);
            else if (how == "escape") // typed in the folder box, passed on to the dialog
                QTest::keyClick(Child<QLineEdit>(*d, "filepathEdit"), Qt::Key_Escape);
            else if (how == "close")
                d->close();
        });
        QCOMPARE(dlg.exec(), result);
        QVERIFY(answer.answered());
        // Every way of ending the dialog leaves it hidden.
        QVERIFY(!dlg.isVisible());
    }

    void chooserStartsAt_data()
    {
        // Each row gives the folder stored before the chooser opens and the folder the chooser
        // must open at.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("start");
        const QString inside = MakeFolder(m_home.path() + "/scans/2026", 0700);
        const QString outside = MakeFolder(m_outside.path() + "/archive", 0700);
        QTest::newRow("HOME itself") << m_home.path() << m_home.path();
        // A stored folder below HOME opens the chooser at HOME itself, while a folder outside HOME
        // opens it at that folder.
        QTest::newRow("inside HOME") << inside << m_home.path();
        QTest::newRow("outside HOME") << outside << outside;
    }
    void chooserStartsAt()
    {
        QFETCH(QString, stored);
        QFETCH(QString, start);
        CSettingDlg dlg;
        QCOMPARE(dlg.SetFilePath(stored), 0);
        QString seenDir, seenTitle, seenReject;
        QFileDialog::Options seenOptions;
        // These start values differ from the expected ones (AnyFile against Directory, Detail
        // against List), so a chooser that never set its mode or view fails the checks.
        QFileDialog::FileMode seenMode = QFileDialog::AnyFile;
        QFileDialog::ViewMode seenView = QFileDialog::Detail;
        ModalAnswer answer;
        answer.when<QFileDialog>([&](QFileDialog* chooser) {
            seenDir = chooser->directory().absolutePath();
            seenTitle = chooser->windowTitle();
            seenReject = chooser->labelText(QFileDialog::Reject);
            seenOptions = chooser->options();
            seenMode = chooser->fileMode();
            seenView = chooser->viewMode();
            // Rejecting the chooser returns no folder.
            chooser->reject();
        });
        // The click returns only after the callback has answered the chooser, so the seen values
        // are filled in by then.
        QTest::mouseClick(Child<QPushButton>(dlg, "openfiledlgbtn"), Qt::LeftButton);
        QVERIFY(answer.answered());
        QCOMPARE(seenDir, start);
        QCOMPARE(seenTitle, QString::fromUtf8("选择保存路径"));
        QCOMPARE(seenReject, QString::fromUtf8("取消"));
        QCOMPARE(seenMode, QFileDialog::Directory);
        QCOMPARE(seenView, QFileDialog::List);
        QVERIFY(seenOptions.testFlag(QFileDialog::ShowDirsOnly));
        QVERIFY(seenOptions.testFlag(QFileDialog::DontResolveSymlinks));
        QVERIFY(seenOptions.testFlag(QFileDialog::HideNameFilterDetails));
        // Rejected: nothing changed.
        QCOMPARE(dlg.filePath(), stored);
        QVERIFY(!dlg.folderChosen());
    }

    void chooserAnswers_data()
    {
        // Each row gives the name typed into the chooser, the folder the chooser is moved to, and
        // whether the resulting folder is taken.
        QTest::addColumn<QString>("pick");     // folder picked in the list; empty: none
        QTest::addColumn<QString>("navigate"); // folder the chooser is moved to
        QTest::addColumn<bool>("taken");
        const QString base = MakeFolder(m_outside.path() + "/chooser", 0700);
        const QString writable = MakeFolder(base + "/writable", 0700);
        // 0500 lacks the owner write bit, so the dialog refuses it, as with 0577 in
        // checkWritable_data.
        const QString readonly = MakeFolder(base + "/readonly", 0500);
        QTest::newRow("folder picked in the list") << writable << base << true;
        // With no name typed, accepting the chooser gives the folder it was moved to.
        QTest::newRow("folder moved into") << QString() << writable << true;
        QTest::newRow("read-only folder picked") << readonly << base << false;
        QTest::newRow("read-only folder moved into") << QString() << readonly << false;
    }
    void chooserAnswers()
    {
        QFETCH(QString, pick);
        QFETCH(QString, navigate);
        QFETCH(bool, taken);
        const QString stored = MakeFolder(m_home.path() + "/stored", 0700);
        CSettingDlg dlg;
        QCOMPARE(dlg.SetFilePath(stored), 0);
        auto* edit = Child<QLineEdit>(dlg, "filepathEdit");
        // This text was never stored. Afterwards the edit must show the expected folder, so the
        // chooser's outcome rewrites it even when the chosen folder is refused.
        edit->setText("typed but not taken");
        ModalAnswer answer;
        answer.when<QFileDialog>([&](QFileDialog* chooser) {
            // The chooser is moved first, so the typed name is taken inside navigate, for example
            // "writable" inside base.
            chooser->setDirectory(navigate);
            // The folder's name typed into the chooser's name box, as a user
            // picking it in the list gets it there.
            if (!pick.isEmpty())
                QTest::keyClicks(chooser->findChild<QLineEdit*>("fileNameEdit"), QFileInfo(pick).fileName());
            static_cast<QDialog*>(chooser)->accept(); // public in the base
        });
        QTest::mouseClick(Child<QPushButton>(dlg, "openfiledlgbtn"), Qt::LeftButton);
        QVERIFY(answer.answered());
        // For example, the first row expects writable through pick and the second expects writable
        // through navigate. Both read-only rows expect stored, because the refused folder is not
        // taken.
        const QString expected = taken ? (pick.isEmpty() ? navigate : pick) : stored;
        QCOMPARE(dlg.filePath(), expected);
        QCOMPARE(edit->text(), expected);
        // folderChosen() is true only when the chooser's folder was taken; a refused read-only
        // folder leaves it false.
        QCOMPARE(dlg.folderChosen(), taken);
    }
};

QTEST_MAIN(TestSettingDlg)
#include "tst_settingdlg.moc"
