// A window with the fake camera library open and streaming, a save folder of
// its own, and the steps a user takes on the photographs: the photograph
// button, clicks on the strip, the context menu and the import dialog.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "mainwindowaccess.h"

// A small picture of one colour, in a format Qt writes.
inline QByteArray PlainPicture(int w, int h, QColor colour, const char* format)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 90);
    return bytes;
}
inline QByteArray PlainJpeg(int w, int h, QColor colour)
{
    return PlainPicture(w, h, colour, "JPG");
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One menu as the user saw it: each shown action's text and data.
struct SeenMenu
{
    bool shown = false;
    QStringList texts;
    QStringList data;
};

class PhotoFixture
{
public:
    FakeCamera fake{FAKECAMERA_COMPLETE};
    MainWindow* window = nullptr;
    QTemporaryDir* save = nullptr;
    QByteArray frame = PlainJpeg(320, 240, QColor(200, 40, 40));

    Ui::MainWindow* ui() { return MainWindowTestAccess::ui(*window); }
    _tag_file_argv& argv() { return MainWindowTestAccess::fileArgv(*window); }
    int& thumbNo() { return MainWindowTestAccess::thumbNo(*window); }
    std::list<_tag_unit_Thum_file_unit>& thumbList() { return MainWindowTestAccess::thumbList(*window); }
    int& exportNo() { return MainWindowTestAccess::exportNo(*window); }
    QListWidget* strip() { return ui()->imgshowwidgt; }
    QString folder() { return save->path(); }
    QString preview(const char* name) { return folder() + "/.zideraverudo-preview-" + name + ".jpg"; }

    // Opens a window whose camera is streaming and has sent one frame.
    bool Start()
    {
        fake.reset();
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        window = new MainWindow;
        window->show();
        if (!QTest::qWaitFor([&] { return fake.log().contains("RegCallBackCameraChange"); }))
            return false;
        fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "add").constData());
        Settle();
        save = new QTemporaryDir;
        argv().savePath = save->path();
        return fake.hasCaptureCallback() && fake.frame(frame, 320, 240) == 0;
    }

    void Stop()
    {
        delete window;
        window = nullptr;
        if (save) {
            QFile::setPermissions(save->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            delete save;
            save = nullptr;
        }
    }

    // Clicks the photograph button and waits until the photograph is done.
    void Photograph()
    {
        ui()->photoBtn->click();
        if (!QTest::qWaitFor([&] { return !MainWindowTestAccess::photographInHand(*window); }, 10000))
            QFAIL("the photograph did not finish");
        Settle();
    }

    QStringList Items()
    {
        QStringList names;
        for (int i = 0; i < strip()->count(); ++i)
            names << strip()->item(i)->text();
        return names;
    }

    QPoint ItemCentre(const QString& name)
    {
        for (int i = 0; i < strip()->count(); ++i) {
            if (strip()->item(i)->text() == name)
                return strip()->visualItemRect(strip()->item(i)).center();
        }
        return QPoint(-1, -1);
    }

    // Empty strip space: below the items of the first column.
    QPoint EmptySpace()
    {
        return QPoint(strip()->viewport()->width() - 5, strip()->viewport()->height() - 5);
    }

    void Select(const QStringList& names)
    {
        strip()->clearSelection();
        for (int i = 0; i < strip()->count(); ++i)
            strip()->item(i)->setSelected(names.contains(strip()->item(i)->text()));
    }

    // Right-clicks the strip at a point of its viewport and lets the queued
    // menu run: what it showed is recorded, and the action with the text
    // `choose` is triggered while it is open (none: the menu is closed).
    SeenMenu RightClick(QPoint at, const QString& choose = QString())
    {
        SeenMenu seen;
        QTimer poll;
        bool busy = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || busy)
                return;
            busy = true;
            seen.shown = true;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                seen.texts << a->text();
                seen.data << a->data().toString();
                if (a->text() == choose)
                    chosen = a;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        poll.start(10);
        QTest::mouseClick(strip()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        Settle();
        poll.stop();
        return seen;
    }

    // Answers the next file dialog: chooses `file`, or cancels when it is
    // empty. Records the dialog's title and filters. The answer is repeated
    // until the dialog has closed; after 10 s every dialog is rejected, so a
    // test fails on its checks instead of hanging.
    void AnswerFileDialog(const QString& file, QString* title = nullptr, QStringList* filters = nullptr)
    {
        auto* poll = new QTimer;
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(poll, &QTimer::timeout, [=] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && qobject_cast<QFileDialog*>(w))
                    dialog = qobject_cast<QFileDialog*>(w);
            }
            if (dialog == nullptr && clock->elapsed() > 0 && poll->property("seen").toBool()) {
                poll->stop(); // answered and closed
                poll->deleteLater();
                delete clock;
                return;
            }
            if (dialog == nullptr)
                return;
            if (!poll->property("seen").toBool()) {
                poll->setProperty("seen", true);
                if (title)
                    *title = dialog->windowTitle();
                if (filters)
                    *filters = dialog->nameFilters();
            }
            if (file.isEmpty() || clock->elapsed() > 10000) {
                dialog->reject();
            } else if (dialog->selectedFiles() != QStringList{file}) {
                dialog->selectFile(file); // the dialog may take a moment to change folder
                // A device or FIFO is hidden by the dialog's filters, so selecting
                // it can fail for good: type its path into the name box instead,
                // as a user would.
                auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (nameBox != nullptr && dialog->selectedFiles() != QStringList{file})
                    nameBox->setText(file);
            } else {
                QMetaObject::invokeMethod(dialog, "accept"); // as the Open button does
            }
        });
        poll->start(20);
    }

    // The notice box the window left open, if any; its text, and closes it.
    QString TakeNotice()
    {
        QString text;
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            text += box->text();
            box->close();
        }
        Settle();
        return text;
    }
};
