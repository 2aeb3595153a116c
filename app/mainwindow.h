// The program's only window: live preview, camera and photograph controls,
// and the thumbnail strip.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "camerasettings.h"
#include "devicelist.h"
#include "latestframe.h"
#include "mainwindowtypes.h"
#include "photoexport.h"
#include "previewstatus.h"
#include "spinlock.h"

namespace Ui {
class MainWindow;
}
class CCameraSDK;
class PhotographTaker;
class QCloseEvent;
class ThumbnailStrip;
class QTimer;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // enable: a camera runs; enableDeviceBox false: busy with photographs.
    // Idle without a camera, the photographs' controls stay usable while the
    // strip holds any.
    void EnableWidgets(bool enable, bool enableDeviceBox);

    // Receivers handed to the camera library; they run on its threads.
    static void hotplugCallBack(char* json);
    static int CameraCpatureReciveCB(void* data, int size, int width, int height);

    // No new frame for this long marks the picture as stalled: several frame
    // periods even at 5 fps, and longer than the capture thread's frame wait.
    static const int kStallMs = 1500;

    // The part of the window a new frame changes: where the picture is fitted
    // (from the window's corner, at the preview area's size) and the preview
    // area's own place, where its texts go.
    QRect PreviewRepaintRect() const;

    // Tests bind their own small camera libraries; the program never calls this
    // and always binds the installed library.
    static void UseCameraLibraryForTests(const std::string& path);

    // The types of ondeviceRunningSwitch: after a device change message,
    // after a change of the device box, and when the window closes.
    static constexpr int kSwitchAfterMessage = 0;
    static constexpr int kSwitchAfterBoxChange = 1;
    static constexpr int kSwitchAtClose = 3;
    // The types of onslot_savebtn_createfile.
    static constexpr int kExportAll = 0;
    static constexpr int kExportSelected = 1;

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
    void onslot_savebtn_createfile(int type = kExportAll);
    void onslot_setbtn_takephoto();
    void onPhotographTaken(QString name, QString file, int result);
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

    // Device list (hot-plug handling). Each message is parsed once, by
    // ondeviceChange.
    int AddDevice(const DeviceMessage& message);
    int MaskDevice(const DeviceMessage& message);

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

    // Thumbnail list and strip, forwarding to ThumbnailStrip.
    void Append_thumlist(QString name, QString file);
    QString IsExit_thumlist(QString name);
    void Empty_thumlist();
    void addItem_imglistwidget(QString name, QString file);
    void OpenPhotographAt(const QPoint& global);

    // The program's interface names these; nothing in the program calls them.
    // The text forms of the device calls parse the message and hand over.
    int AddDevice(QString message);
    int MaskDevice(QString message);
    bool Contain_of(QString message, int bits);
    int Remove_of(QString message, int bits);
    void ShowCameraUnitArgv(_tag_unit_camera& camera);
    QString key_thumlist();
    void Delete_thumlist(QString name);
    void Insert_thumlist(QString name, QString file);
    QString Eject_thumlist(int position);

    // Export and import.
    void ImportFile_EchoPopupMenu();
    void ShowNotice(const QString& text);
    // Asks before closing deletes photographs not exported; true: close.
    bool MayCloseWithPhotographs();

    // The last frame from the capture thread, for painting and photographs;
    // its pending count and lock are the window's frame hand-off.
    LatestFrame m_frame;
    solvane::SpinLock m_devLock;
    std::vector<_tag_unit_cam_res_unit> m_resList;
    int m_curResNo;
    bool m_resBoxReady;
    // The per-camera choices (the settings block): read, checked and written here.
    CameraSettings m_settings;
    DeviceList m_devList;
    Ui::MainWindow* ui;
    CCameraSDK* m_MorvCamera;

    // What the preview area says, whether a camera streams, and whether the
    // picture was last drawn marked as stalled.
    PreviewStatus m_status;
    bool m_cameraRunning = false;
    bool m_shownStalled = false;
    QTimer* m_stallTimer = nullptr; // single shot, armed by CheckStall and the preview's paint
    // A rotation chosen while no camera runs, for the next camera opened.
    QString m_rotationWithoutCamera;
    bool m_fillingRotationBox = false;
    // Settles the preview text after the device list changed.
    void RefreshPreviewStatus();
    void SetCameraRunning(bool running);
    // Marks or unmarks a picture that stopped changing; see mainwindow_preview.cpp.
    void CheckStall();
    void ArmStallCheck(long long msSinceLastFrame);

    // The resolution number the stream last started with, to fall back to.
    int m_runResNo = -1;
    // Set once the window began closing: late device events open nothing.
    bool m_closing;
    // The photographs and their numbering; made with the form's strip.
    std::unique_ptr<ThumbnailStrip> m_strip;
    // The export number, counted since start-up.
    PhotoExport m_export;
    // Made at the first photograph, with the camera library bound.
    std::unique_ptr<PhotographTaker> m_photographs;
    // Global positions of the strip's double clicks and right presses, in the
    // order their queued slots will run: each slot acts where its own event was.
    std::deque<QPoint> m_previewClicks;
    std::deque<QPoint> m_menuClicks;
};

extern MainWindow* gMainWindow;
