/*
 * Builds and parses the comma-joined device change message, and cuts model names to the bytes a
 * device record keeps. Parse takes the action and index from the first two commas and vid and pid
 * from the last two.
 */
#include "devicemessage.h"

#include <QStringList>

#include "utf8cut.h"

QString DeviceMessage::Build(const QString& action, int index, const QString& name, int vid, int pid)
{
    // Joined, not substituted: chained arg() would read a "%1" in a model name
    // as a place for the next field.
    return QStringList{action, QString::number(index), name, QString::number(vid), QString::number(pid)}.join(
        ',');
}

namespace {
int ReadDecimal(const QString& text)
{
    bool ok = false;
    // The base is 10, so "0x10" counts 0, not 16.
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}
} // namespace

DeviceMessage DeviceMessage::Parse(const QString& message)
{
    DeviceMessage m;
    m.text = message;
    const int c1 = message.indexOf(',');
    // With no comma the whole message is the action; index, vid and pid stay 0 and the name stays
    // empty.
    if (c1 < 0) {
        m.action = message;
        return m;
    }
    m.action = message.left(c1);
    const int c2 = message.indexOf(',', c1 + 1);
    if (c2 < 0) {
        m.index = ReadDecimal(message.mid(c1 + 1));
        return m;
    }
    m.index = ReadDecimal(message.mid(c1 + 1, c2 - c1 - 1));
    const QString rest = message.mid(c2 + 1); // name,vid,pid
    const int cl = rest.lastIndexOf(',');
    // If cl is 0 there is no room for a comma before it. "add,2,Cam, X,1234,5678" leaves rest
    // "Cam, X,1234,5678": name "Cam, X", vid 1234, pid 5678.
    const int cm = cl > 0 ? rest.lastIndexOf(',', cl - 1) : -1;
    if (cl < 0 || cm < 0) {
        // Fewer than five fields: read what is there by position.
        const QStringList parts = rest.split(',');
        m.name = parts.value(0);
        m.vid = ReadDecimal(parts.value(1));
        m.pid = ReadDecimal(parts.value(2));
        m.cutName = CutModelName(m.name);
        return m;
    }
    m.name = rest.left(cm);
    m.vid = ReadDecimal(rest.mid(cm + 1, cl - cm - 1));
    m.pid = ReadDecimal(rest.mid(cl + 1));
    m.cutName = CutModelName(m.name);
    return m;
}

QByteArray CutModelName(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    // 63 bytes fit the 64-byte record fields with their terminating zero.
    bytes.truncate(
        static_cast<int>(solvane::Utf8CutLength(bytes.constData(), static_cast<size_t>(bytes.size()), 63)));
    return bytes;
}
