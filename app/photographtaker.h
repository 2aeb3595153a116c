// Takes photographs on a thread of its own, so that the window keeps painting
// the live picture while a photograph is processed and written. One
// photograph at a time: the camera library's four photograph settings, in
// their order, then the save of the frame copied at the click.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <mutex>
#include <vector>

class CCameraSDK;
class LatestFrame;

struct PhotographSettings
{
    int jpgQuality;
    int autoCrop;
    int rotateMode;
    int colorStyle;
};

class PhotographTaker : public QObject
{
    Q_OBJECT
public:
    // The camera library binding must outlive this object.
    explicit PhotographTaker(CCameraSDK* camera, QObject* parent = nullptr);
    // Waits for the photograph under way, if any: its file is then complete
    // or absent, and `taken` is not emitted for it.
    ~PhotographTaker() override;

    bool Busy() const { return m_busy; }
    // The file of the photograph in hand, empty when none.
    QString FileInHand() const { return m_busy ? m_file : QString(); }

    // Copies the last frame (none: the settings are still sent and nothing is
    // saved) and hands the photograph to the thread. Refused (false) while one
    // is in hand.
    bool Take(const PhotographSettings& settings, const LatestFrame& frame, const QString& name,
              const QString& file);

signals:
    // On the thread that made this object, once the photograph is done.
    // result: SaveVideoData's, or 1 when no frame was saved.
    void taken(QString name, QString file, int result);

private:
    void Run(); // on m_thread

    CCameraSDK* m_camera;
    QThread m_thread;
    QObject m_onThread; // lives in m_thread: what is posted to it runs there
    // Only on the caller's thread: set by Take, cleared when `taken` is sent.
    bool m_busy = false;
    // The photograph in hand: written by Take on the caller's thread, read by
    // Run on m_thread, each under m_jobLock. Qt's event queue already orders
    // the two, but through locks a thread checker cannot see; the frame
    // buffer keeps its memory from one photograph to the next.
    std::mutex m_jobLock;
    PhotographSettings m_settings{};
    std::vector<unsigned char> m_frame;
    bool m_haveFrame = false;
    int m_width = 0;
    int m_height = 0;
    QByteArray m_path;
    // Only on the caller's thread.
    QString m_name;
    QString m_file;
};
