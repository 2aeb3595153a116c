#include "photographtaker.h"

#include <QFile>

#include "ccamerasdk.h"
#include "latestframe.h"

PhotographTaker::PhotographTaker(CCameraSDK* camera, QObject* parent) : QObject(parent), m_camera(camera)
{
    m_thread.setObjectName("photograph");
    m_onThread.moveToThread(&m_thread);
    m_thread.start();
}

PhotographTaker::~PhotographTaker()
{
    // A photograph under way runs to its end first; one posted but not begun
    // is dropped with the thread's queue (its file is then never written).
    m_thread.quit();
    m_thread.wait();
}

bool PhotographTaker::Take(const PhotographSettings& settings, const LatestFrame& frame, const QString& name,
                           const QString& file)
{
    if (m_busy)
        return false;
    m_busy = true;
    std::lock_guard<std::mutex> hold(m_jobLock);
    m_settings = settings;
    m_haveFrame = frame.CopyFrame(&m_frame, &m_width, &m_height);
    if (m_haveFrame) {
        // An end-of-image marker after the copy: a reader that walks a frame
        // without one to its end stops inside the copy.
        m_frame.push_back(0xFF);
        m_frame.push_back(0xD9);
    }
    m_path = QFile::encodeName(file);
    m_name = name;
    m_file = file;
    QMetaObject::invokeMethod(
        &m_onThread, [this] { Run(); }, Qt::QueuedConnection);
    return true;
}

void PhotographTaker::Run()
{
    std::unique_lock<std::mutex> hold(m_jobLock);
    m_camera->SetImageJPGQuality(m_settings.jpgQuality);
    m_camera->SetAutoCrop(m_settings.autoCrop);
    m_camera->SetImageRotateMode(m_settings.rotateMode);
    m_camera->SetImageColorStyle(m_settings.colorStyle);
    int r = 1;
    if (m_haveFrame)
        r = m_camera->SaveVideoData(m_frame.data(), m_width, m_height, 0, m_path.constData());
    hold.unlock();
    // Back on this object's thread; dropped when it is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, r] {
            m_busy = false;
            emit taken(m_name, m_file, r);
        },
        Qt::QueuedConnection);
}
