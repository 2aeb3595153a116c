// The device change message "action,camId,name,vid,pid" that carries a
// hot-plug event from the camera library's thread to the GUI thread.
#pragma once

#include <QByteArray>
#include <QString>

struct DeviceMessage
{
    QString text; // the message as it came
    QString action;
    int index = 0;
    QString name;
    int vid = 0;
    int pid = 0;
    QByteArray cutName; // the name as a device record keeps it (CutModelName)

    static QString Build(const QString& action, int index, const QString& name, int vid, int pid);
    // The name is the only field that may hold commas: the action and camId are
    // read from the front and vid and pid from the back, so a comma in a model
    // name cannot shift them. A number that does not read as decimal counts 0.
    static DeviceMessage Parse(const QString& message);
};

// A model name as a device record keeps it: its UTF-8 bytes cut to at most 63
// on a character boundary, so the stored text stays valid UTF-8 and a message
// can be compared with the record by cutting it the same way.
QByteArray CutModelName(const QString& name);
