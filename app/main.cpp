#include <QApplication>
#include <QTranslator>

#include "appstartup.h"
#include "mainwindow.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTranslator translator;
    LoadTranslator(app, translator);
    if (getAppIsRunning()) {
        ShowAppRunningWarning();
        // The same status as exit(-1), with the application taken down first.
        return -1;
    }

    MainWindow window(nullptr);
    window.show();
    return app.exec();
}
