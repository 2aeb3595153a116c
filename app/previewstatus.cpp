/*
 * Turns the preview's state into translated text under the "MainWindow" context, like the window's
 * other texts. Text gives one line for the current Problem, with the library's code where there is
 * one. Every failure after a camera is found also gets a second line that says how to retry. Note
 * gathers the notes shown over a live picture.
 */
#include "previewstatus.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QString WithRetry(const QString& line)
{
    // Added for Busy, NoMjpg, OpenFailed and StartFailed, not for NoCamera.
    return line + "\n" + Tr(QT_TRANSLATE_NOOP("MainWindow", "在设备列表中重新选择该设备可重试"));
}
} // namespace

QString PreviewStatus::Text() const
{
    switch (m_problem) {
    case Problem::None:
        return QString();
    case Problem::NoCamera:
        return Tr(QT_TRANSLATE_NOOP("MainWindow", "未连接拍摄仪"));
    case Problem::Busy:
        return WithRetry(Tr(QT_TRANSLATE_NOOP("MainWindow", "拍摄仪正被其他程序使用")));
    case Problem::NoMjpg:
        return WithRetry(Tr(QT_TRANSLATE_NOOP("MainWindow", "拍摄仪没有可用的MJPG分辨率")));
    case Problem::OpenFailed:
        return WithRetry(Tr(QT_TRANSLATE_NOOP("MainWindow", "拍摄仪打开失败（错误 %1）")).arg(m_code));
    case Problem::StartFailed:
        return WithRetry(Tr(QT_TRANSLATE_NOOP("MainWindow", "拍摄仪无法开始采集（错误 %1）")).arg(m_code));
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString PreviewStatus::Note() const
{
    QStringList lines;
    if (m_settingsInMemory)
        lines << Tr(QT_TRANSLATE_NOOP("MainWindow", "主目录不可用：本次设置只保留到程序退出"));
    if (!m_photographProblem.isEmpty())
        lines << Tr(QT_TRANSLATE_NOOP("MainWindow", "照片未能保存：%1")).arg(m_photographProblem);
    // With neither note set, the empty list joins to an empty string.
    return lines.join("\n");
}

QString PreviewStatus::StalledText()
{
    return Tr(QT_TRANSLATE_NOOP("MainWindow", "画面已停止：拍摄仪没有送来新画面"));
}
