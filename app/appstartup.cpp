/*
 * Prepares the program at start: it installs the program's own and Qt's translators, finds out
 * through an exclusive file lock whether the same user already runs an instance, and shows a
 * fixed-size modal warning when one does. getAppIsRunning finds the home folder through UserHome,
 * makes the settings folder inside it, then opens and locks the lock file. The open descriptor is
 * kept in a function-local static, so the lock lasts until the process ends.
 */
#include "appstartup.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTranslator>
#include <QVBoxLayout>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "general.h"
#include "solvane_paths.h"

bool LoadTranslator(QApplication& app, QTranslator& translator)
{
    const bool loaded = translator.load("solvane_zh_CN.qm", SOLVANE_LOCALE_DIR);
    app.installTranslator(&translator);
    return loaded;
}

bool LoadQtTranslator(QApplication& app, QTranslator& translator)
{
    if (!translator.load("qt_zh_CN", QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        return false;
    app.installTranslator(&translator);
    return true;
}

namespace {
const char kProgramName[] = "solvane-plimo-base";

// HOME is taken only when it is an absolute path. Otherwise the password entry of the real user is
// asked. An empty string means neither gave a folder, and the caller then skips the lock.
std::string UserHome()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* pw = getpwuid(getuid());
    return (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : std::string();
}

} // namespace

bool getAppIsRunning()
{
    // Held open (and locked) for the life of the process.
    static int lockFd = -1;
    // A second call in a process that already holds the lock answers false instead of locking the
    // same file again.
    if (lockFd >= 0)
        return false;

    const std::string home = UserHome();
    if (home.empty()) {
        printf("[%s][%d] no home folder, instance lock skipped\n", __func__, __LINE__);
        return false;
    }
    const std::string folder = home + "/.config/solvane/plimo-base";
    // The settings folder; a folder made here is private to the user.
    if (general::Morv_Config_Mkdir(folder.c_str(), 700) != 0) {
        printf("[%s][%d] cannot make %s: %s\n", __func__, __LINE__, folder.c_str(), strerror(errno));
        return false;
    }
    const std::string lockPath = folder + "/" + kProgramName + ".lock";
    // O_CLOEXEC: a viewer started by the program must not inherit the lock and
    // keep it after the program has ended.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        printf("[%s][%d] cannot open %s: %s\n", __func__, __LINE__, lockPath.c_str(), strerror(errno));
        return false;
    }
    // LOCK_NB makes the call fail at once instead of waiting while another process holds the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd = fd;
        return false;
    }
    // errno is saved first because close may overwrite it. Only EWOULDBLOCK counts as another
    // instance; any other failure lets the program start.
    const int why = errno;
    close(fd);
    if (why == EWOULDBLOCK) {
        printf("[%s][%d]检测solvane-plimo-base 已运行", __func__, __LINE__);
        fflush(stdout);
        return true;
    }
    printf("[%s][%d] cannot lock %s: %s\n", __func__, __LINE__, lockPath.c_str(), strerror(why));
    return false;
}

void ShowAppRunningWarning()
{
    // A QMessageBox sizes itself to its text; the box must be 600 x 300, so it
    // is a dialog of fixed size with the same parts.
    QDialog box(nullptr);
    box.setObjectName("AppRunningBox");
    box.setWindowTitle(QString::fromUtf8("Velmora拍摄仪"));
    box.setWindowIcon(QIcon(":/icon/title.jpg"));

    QLabel* icon = new QLabel(&box);
    icon->setObjectName("icon");
    // The icon size comes from the style's message-box metric, so the pixmap matches the size a
    // QMessageBox would use.
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(
        box.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &box).pixmap(side, side));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* text = new QLabel(QString::fromUtf8("程序已打开\n    请无重复打开"), &box);
    text->setObjectName("text");
    text->setTextFormat(Qt::PlainText);

    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Yes, &box);
    buttons->button(QDialogButtonBox::Yes)->setText(QString::fromUtf8("确 定"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);

    QHBoxLayout* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    QVBoxLayout* layout = new QVBoxLayout(&box);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);

    box.setFixedSize(600, 300);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect();
    // Centres the box horizontally on the primary screen and raises it 150 pixels above the
    // vertical centre: on a 1920 x 1080 screen it lands at (660, 240).
    box.move((geometry.width() - 600) / 2, (geometry.height() - 300) / 2 - 150);
    box.exec();
}
