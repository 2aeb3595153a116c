// Start-up steps of the program: translation, and the guard that keeps one
// instance per user.
#pragma once

class QApplication;
class QTranslator;

// Loads solvane_zh_CN.qm from the installed locale folder when it is there and
// installs the translator either way. Answers whether a file was loaded.
bool LoadTranslator(QApplication& app, QTranslator& translator);

// Loads Qt's own Chinese translation (qt_zh_CN.qm from Qt's translations
// folder), so Qt's dialogs and buttons speak the window's language. Answers
// whether it was found; it is installed only then.
bool LoadQtTranslator(QApplication& app, QTranslator& translator);

// True when another instance of this user runs. The first instance takes a
// lock on a file in the user's settings folder and holds it until the process
// ends; the kernel drops it with the process, so a crash leaves nothing stale.
bool getAppIsRunning();

// The warning box shown to a second instance, run modally. The caller then
// ends the process with -1, after Qt's objects are taken down.
void ShowAppRunningWarning();
