#include <QApplication>
#include <QTranslator>

#include <cstdio>

#include "appstartup.h"
#include "displaycheck.h"
#include "mainwindow.h"

int main(int argc, char** argv)
{
    // The trace goes to a log file when the program is started from the
    // scripts: whole lines, as they happen, so that a reader of the log sees
    // the latest steps and the error lines (unbuffered) do not cut into them.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const DisplayCheck display(argc, argv);
    if (!display.MissingLine().empty()) {
        fprintf(stderr, "%s\n", display.MissingLine().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QTranslator translator;
    LoadTranslator(app, translator);
    QTranslator qtTranslator;
    LoadQtTranslator(app, qtTranslator);
    if (getAppIsRunning()) {
        ShowAppRunningWarning();
        // The same status as exit(-1), with the application taken down first.
        return -1;
    }

    MainWindow window(nullptr);
    window.show();
    return app.exec();
}
