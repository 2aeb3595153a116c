// The program's only window: live preview, camera and photograph controls,
// and the thumbnail strip.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QSize>
#include <atomic>
#include <string>
#include <vector>

#include "mainwindowtypes.h"

namespace Ui {
class MainWindow;
}
class CCameraSDK;
class QCloseEvent;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void EnableWidgets(bool enable, bool enableDeviceBox);

    // Receivers handed to the camera library; they run on its threads.
    static void hotplugCallBack(char* json);
    static int CameraCpatureReciveCB(void* data, int size, int width, int height);

    // Tests bind their own small camera libraries; the program never calls this
    // and always binds the installed library.
    static void UseCameraLibraryForTests(const std::string& path);

signals:
    void deviceChange(QString action);
    void deviceListFresh();
    void deviceRunningSwitch(int);
    void imglistwidget_previewimage();
    void imglistwidget_popupmenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void ondeviceChange(QString message);
    void ondeviceRunningSwitch(int type);
    void ondeviceListFresh();
    void onslot_imglistwidget_previewimage();
    void onslot_imglistwidget_popupmenu();
    void onslot_imglistwidget_echopopupmenu();
    void onslot_setbtn_setwidget();
    void onslot_savebtn_createfile(int type = 0);
    void onslot_setbtn_takephoto();
    void onslot_devlistcomb_changecurrentindex(int);
    void onslot_StartCamera();
    void onslot_dpilistcomb_changecurrentindex(int);
    void onslot_filemodecomb_changecurrentindex(int);
    void onslot_multipagecb_change();

private:
    friend class MainWindowTestAccess;

    void InitArgument();
    void InitMainWindow();
    void CreateSlotConnect();

    // Device list (hot-plug handling).
    int AddDevice(QString message);
    int MaskDevice(QString message);
    bool Contain_of(QString message, int bits);
    int Remove_of(QString message, int bits);

    // Camera opening and per-camera settings.
    int OpenCamera(_tag_unit_camera& camera);
    int CloseCamera(_tag_unit_camera& camera);
    void SaveCameraWorkArg(_tag_unit_camera& camera);
    int SetCameraResolution(int resNo);
    void ParseCameraResJSONStr(char* text);
    void ParseCamFileColorJSONStr(const char* json);
    void ParseCamFileTypeStr();
    void FreshCameraResWidget();
    void FreshCamFileTypeWidget();
    void FreshCamFileColorWidget();
    void FreshCamCropTypeWidget();
    void FreshCamRotateTypeWidget();
    void ShowCameraUnitArgv(_tag_unit_camera& camera);
    QString CameraSettingsFile(const _tag_unit_camera& camera, const char* failTempPath,
                               const char* failMkdir);

    // Thumbnail list.
    void Empty_thumlist();

    // Live preview: stores an accepted frame; called by the frame receiver.
    void AcceptFrame(const void* data, int size, int width, int height);

    std::atomic<int> m_pendingFrames;
    std::atomic_flag m_frameLock = ATOMIC_FLAG_INIT;
    std::atomic_flag m_devLock = ATOMIC_FLAG_INIT;
    std::vector<_tag_unit_cam_res_unit> m_resList;
    int m_curResNo;
    bool m_resBoxReady;
    int m_frameWidth;
    int m_frameHeight;
    int m_bufWidth;
    int m_bufHeight;
    size_t m_bufSize;
    size_t m_frameBytes;
    unsigned char* m_frameBuf;
    _tag_file_argv m_fileArgv;
    std::vector<_tag_unit_camera> m_devList;
    Ui::MainWindow* ui;
    CCameraSDK* m_MorvCamera;

    // The picture of the frame in the buffer, decoded once by the receiver at the
    // scale it is drawn at; guarded by the frame lock like the buffer.
    QImage m_frameImage;
    // Full size of the frame that m_frameImage was decoded from.
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    // Preview area and rotation as last seen by the GUI thread, for the receiver,
    // which must not touch widgets.
    std::atomic<int> m_previewWidth;
    std::atomic<int> m_previewHeight;
    std::atomic<int> m_previewRotation;
    // The resolution number the stream last started with, to fall back to.
    int m_runResNo = -1;
    // Set once the window began closing: late device events open nothing.
    bool m_closing;
};

extern MainWindow* gMainWindow;
