// Test access to the main window's form and the parts behind it, and to the
// fake camera library's controls.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <dlfcn.h>

#include "ccamerasdk.h"
#include "mainwindow.h"
#include "photographtaker.h"
#include "thumbnailstrip.h"
#include "ui_mainwindow.h"

class MainWindowTestAccess
{
public:
    static Ui::MainWindow* ui(MainWindow& w) { return w.ui; }
    static CCameraSDK* sdk(MainWindow& w) { return w.m_MorvCamera; }
    static std::vector<_tag_unit_camera>& devices(MainWindow& w) { return w.m_devList.records(); }
    static const LatestFrame& frame(MainWindow& w) { return w.m_frame; }
    static const CameraSettings& settings(MainWindow& w) { return w.m_settings; }
    // To preset values the settings object would refuse.
    static _tag_file_argv& fileArgv(MainWindow& w) { return w.m_settings.m_block; }
    // The strip's next number and entries, and the next export number, as
    // the classes that own them keep them.
    static int& thumbNo(MainWindow& w) { return w.m_strip->m_next; }
    static std::list<_tag_unit_Thum_file_unit>& thumbList(MainWindow& w) { return w.m_strip->m_entries; }
    static int& exportNo(MainWindow& w) { return w.m_export.m_next; }
    static int curResNo(MainWindow& w) { return w.m_curResNo; }
    static ThumbnailStrip& strip(MainWindow& w) { return *w.m_strip; }
    static const PreviewStatus& status(MainWindow& w) { return w.m_status; }
    static bool photographInHand(MainWindow& w) { return w.m_photographs && w.m_photographs->Busy(); }
    static const QTimer* stallTimer(MainWindow& w) { return w.m_stallTimer; }
};

// The fake camera library's test controls, reached through its handle.
class FakeCamera
{
public:
    explicit FakeCamera(const char* path) : m_handle(dlopen(path, RTLD_NOW)) {}
    ~FakeCamera()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    bool ok() const { return m_handle != nullptr; }
    template <typename Fn> Fn fn(const char* name) { return reinterpret_cast<Fn>(dlsym(m_handle, name)); }
    QByteArray log() { return QByteArray(fn<const char* (*)()>("FakeCamera_Log")()); }
    void reset() { fn<void (*)()>("FakeCamera_Reset")(); }
    void setResult(const char* f, int v) { fn<void (*)(const char*, int)>("FakeCamera_SetResult")(f, v); }
    void failOnce(const char* f, int v) { fn<void (*)(const char*, int)>("FakeCamera_FailOnce")(f, v); }
    void setResolutionList(const char* json, int count, int current)
    {
        fn<void (*)(const char*, int, int)>("FakeCamera_SetResolutionList")(json, count, current);
    }
    int currentResolution() { return fn<int (*)()>("FakeCamera_CurrentResolution")(); }
    void hotplug(const char* json) { fn<void (*)(const char*)>("FakeCamera_Hotplug")(json); }
    bool hasCaptureCallback() { return fn<int (*)()>("FakeCamera_HasCaptureCallback")() != 0; }
    void holdSaves(bool hold) { fn<void (*)(int)>("FakeCamera_HoldSaves")(hold ? 1 : 0); }
    int frame(const QByteArray& data, int w, int h)
    {
        return fn<int (*)(const void*, int, int, int)>("FakeCamera_Frame")(data.constData(), data.size(), w,
                                                                           h);
    }

private:
    void* m_handle;
};

// Runs the event loop until the queued chain of device events has settled.
inline void Settle()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A HotplugCBString as the camera library prints it.
inline QByteArray HotplugJson(int index, int vid, int pid, const QString& name, const char* action)
{
    // Members in the library's order: index, vid, pid, name, action.
    return QString("{\n\t\"index\":\t%1,\n\t\"vid\":\t%2,\n\t\"pid\":\t%3,\n\t\"name\":\t%4,\n\t\"action\":"
                   "\t\"%5\"\n}")
        .arg(index)
        .arg(vid)
        .arg(pid)
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact))
                 .mid(1)
                 .chopped(1))
        .arg(action)
        .toUtf8();
}
