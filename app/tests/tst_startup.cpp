// Start-up: the translation from the installed locale folder, and one
// instance per user.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "appstartup.h"
#include "solvane_paths.h"

namespace {
// The first argument that main checks to run this binary as a child instance instead of the tests.
// StartChild puts it in argv[1], so RunInstanceChild finds "--hold" in argv[2].
const char kChildArg[] = "--instance-child";

// Runs as a separate process: the same start-up steps as the program's main.
// While the warning box is up, its texts are printed and its button pressed.
int RunInstanceChild(int argc, char** argv)
{
    // Each child builds its own QApplication, since the warning box is a widget and the lock check
    // runs in a fresh process.
    QApplication app(argc, argv);
    // The timer only fires while an event loop runs. Here that loop is the warning box's own modal
    // loop, so ticks reach the lambda while ShowAppRunningWarning is still waiting on the box.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Ticks before the box appears, or after it closes, do nothing.
        if (box == nullptr || !box->isVisible())
            return;
        // A missing label or button box prints an empty field rather than failing, and the
        // parent's string checks then report the difference.
        auto* text = box->findChild<QLabel*>("text");
        auto* buttons = box->findChild<QDialogButtonBox*>();
        QPushButton* yes = buttons ? buttons->button(QDialogButtonBox::Yes) : nullptr;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One line in a fixed layout. warningBoxShowsItsTextsAtFixedSize cuts the output from "BOX
        // " and parses pos, screen and icon with a regular expression. icon is 1 only when the box
        // has a window icon.
        printf("BOX title=[%s] text=[%s] button=[%s] size=%dx%d pos=%d,%d screen=%dx%d icon=%d\n",
               box->windowTitle().toUtf8().constData(), text ? text->text().toUtf8().constData() : "",
               yes ? yes->text().toUtf8().constData() : "", box->width(), box->height(), box->x(), box->y(),
               screen.width(), screen.height(), box->windowIcon().isNull() ? 0 : 1);
        // Flushed before the click because the process may end as soon as the box closes, and a
        // piped stdout is buffered.
        fflush(stdout);
        // Clicking Yes ends the modal loop so the child can exit. Without the button, the parent's
        // RunToEnd kills the child after 20 s.
        if (yes)
            yes->click();
    });
    watcher.start(20);
    if (getAppIsRunning()) {
        ShowAppRunningWarning();
        // The parent sees -1 as exit code 255, because only the low 8 bits of the status reach it.
        return -1;
    }
    // The line the parent waits for, to know this instance got past the check.
    puts("INSTANCE STARTED");
    fflush(stdout);
    // With "--hold" the child keeps running, and so keeps whatever the start-up check holds, until
    // the parent closes its stdin.
    if (argc > 2 && QByteArray(argv[2]) == "--hold") {
        // Keep the lock until standard input closes.
        char c;
        // fread returns 0 at end of input, which comes when the parent calls closeWriteChannel.
        while (fread(&c, 1, 1, stdin) == 1) {
        }
    }
    return 0;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Runs this same test binary as a child. HOME is set so that each home acts as a separate
    // user, and the offscreen platform needs no display. The process is owned by the test object
    // and is not waited for here.
    QProcess* StartChild(const QString& home, bool hold)
    {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        QStringList args{kChildArg};
        if (hold)
            args << "--hold";
        p->start(QCoreApplication::applicationFilePath(), args);
        return p;
    }

    // Closing stdin first lets a held child finish too. -1000 marks a crash or kill, so it can
    // never equal 0 or 255.
    static QByteArray RunToEnd(QProcess* p, int* exitCode)
    {
        p->closeWriteChannel();
        if (!p->waitForFinished(20000)) {
            p->kill();
            p->waitForFinished();
        }
        *exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1000;
        return p->readAllStandardOutput();
    }

private slots:
    // m_home is the shared home for warningBoxShowsItsTextsAtFixedSize and must exist.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void translatorFromInstalledLocaleFolder()
    {
        QVERIFY(QFile::exists(SOLVANE_LOCALE_DIR "solvane_zh_CN.qm"));
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QTranslator translator;
        QVERIFY(LoadTranslator(*app, translator));
        // Our translation gives the form's placeholder title the product's name.
        QCOMPARE(QCoreApplication::translate("MainWindow", "MainWindow"),
                 QString::fromUtf8("Velmora拍摄仪数字化采集系统"));
        // Entries whose source text is already final must come back unchanged.
        QCOMPARE(QCoreApplication::translate("MainWindow", "拍照"), QString::fromUtf8("拍照"));
        // The settings dialog's form carries its own context.
        QCOMPARE(QCoreApplication::translate("CSettingDlg", "Dialog"), QString::fromUtf8("设置"));
        QCOMPARE(QCoreApplication::translate("CSettingDlg", "最大压缩(10%)"),
                 QString::fromUtf8("最大压缩(10%)"));
        // Removed before the local translator is destroyed, so later tests start without it.
        QCoreApplication::removeTranslator(&translator);
    }

    // Qt's own dialogs and buttons speak the window's language.
    void qtsOwnTranslationLoaded()
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QTranslator translator;
        QVERIFY(LoadQtTranslator(*app, translator));
        QMessageBox box(QMessageBox::Warning, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8("打开(&O)"));
        QCoreApplication::removeTranslator(&translator);
    }

    // A display number no local server holds: neither its socket nor its lock
    // file is there (the virtual displays of other tests come and go).
    static QString DisplayOfNoServer()
    {
        // Both the socket and the lock file must be absent. The search covers 1000 numbers from
        // 937.
        for (int n = 937; n < 1937; ++n) {
            const QString number = QString::number(n);
            if (!QFile::exists("/tmp/.X11-unix/X" + number) && !QFile::exists("/tmp/.X" + number + "-lock"))
                return ":" + number;
        }
        return QString(); // no free number: the row then runs as "DISPLAY not set"
    }

    // Without a display the installed program says so in one line and ends
    // with status 1, before Qt would abort.
    void installedProgramWithoutDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::newRow("DISPLAY not set") << QString() << QString();
        QTest::newRow("DISPLAY of no server") << DisplayOfNoServer() << QString();
        QTest::newRow("X11 asked for, DISPLAY not set") << QString() << "xcb";
    }
    void installedProgramWithoutDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        // Every display variable from the test runner's environment is dropped first, so only the
        // row's own values can lead the program to a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        if (!platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        program.setProcessEnvironment(env);
        // The installed program is started, not this binary.
        program.start(SOLVANE_PROGRAM_PATH, QStringList());
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // Exactly one newline, so the message is a single line.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.startsWith("solvane-plimo-base: no display found"), qPrintable(err));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    void secondInstanceOfInstalledProgramIsRefused()
    {
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(SOLVANE_PROGRAM_PATH, QStringList());
        QVERIFY(program.waitForStarted());
        // The lock is taken before the window is built; the delayed start's line
        // shows the program is past it.
        QByteArray first;
        // Output may arrive in pieces, so each try appends to first before testing it.
        QTRY_VERIFY_WITH_TIMEOUT(
            (first += program.readAllStandardOutput(),
             first.contains("load camera lib") || first.contains("RegCallBackCameraChange")),
            10000);

        int code = 0;
        // Same home as the running program, so the child must be refused: 255 from return -1.
        const QByteArray second = RunToEnd(StartChild(home.path(), false), &code);
        QCOMPARE(code, 255);
        QVERIFY2(!second.contains("INSTANCE STARTED"), second.constData());
        QVERIFY2(second.contains("检测solvane-plimo-base 已运行"), second.constData());

        // Another user (another home) is not affected.
        QTemporaryDir otherHome;
        // A different home gives a separate lock, so this child starts and returns 0.
        const QByteArray other = RunToEnd(StartChild(otherHome.path(), false), &code);
        QCOMPARE(code, 0);
        QVERIFY(other.contains("INSTANCE STARTED"));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // The lock ends with the process.
        const QByteArray after = RunToEnd(StartChild(home.path(), false), &code);
        QCOMPARE(code, 0);
        QVERIFY2(after.contains("INSTANCE STARTED"), after.constData());
    }

    void warningBoxShowsItsTextsAtFixedSize()
    {
        // The held first child keeps the lock for the whole test.
        QProcess* first = StartChild(m_home.path(), true);
        QVERIFY(first->waitForStarted());
        QByteArray started;
        QTRY_VERIFY_WITH_TIMEOUT(
            (started += first->readAllStandardOutput(), started.contains("INSTANCE STARTED")), 10000);

        int code = 0;
        const QByteArray second = RunToEnd(StartChild(m_home.path(), false), &code);
        QCOMPARE(code, 255);
        // The startsWith check below confirms that the BOX line was actually found.
        const QByteArray box = second.mid(second.indexOf("BOX "));
        QVERIFY2(box.startsWith("BOX "), second.constData());
        QVERIFY2(box.contains(QString::fromUtf8("title=[Velmora拍摄仪] text=[程序已打开\n    请无重复打开] "
                                                "button=[确 定] size=600x300")
                                  .toUtf8()),
                 box.constData());
        // Centred across, 150 above the middle; integer division as the screen gives.
        const QRegularExpression geo("pos=(-?\\d+),(-?\\d+) screen=(\\d+)x(\\d+) icon=1");
        // For a 1920x1080 screen: x = (1920-600)/2 = 660, y = (1080-300)/2 - 150 = 240.
        const auto m = geo.match(QString::fromUtf8(box));
        QVERIFY2(m.hasMatch(), box.constData());
        const int sw = m.captured(3).toInt(), sh = m.captured(4).toInt();
        QCOMPARE(m.captured(1).toInt(), (sw - 600) / 2);
        QCOMPARE(m.captured(2).toInt(), (sh - 300) / 2 - 150);

        // Closing stdin releases the held child, which then returns 0.
        first->closeWriteChannel();
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    // Checked before the test QApplication exists, because RunInstanceChild makes its own and a
    // process can have only one.
    if (argc > 1 && QByteArray(argv[1]) == kChildArg)
        return RunInstanceChild(argc, argv);
    QApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
