#include "mainwindow.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <stdio.h>
#include <stdlib.h>

#include "ccamerasdk.h"
#include "general.h"
#include "multipagerule.h"
#include "photographtaker.h"
#include "thumbnailstrip.h"
#include "ui_mainwindow.h"

MainWindow* gMainWindow = nullptr;

namespace {
std::string& CameraLibraryOverride()
{
    static std::string path;
    return path;
}
} // namespace

void MainWindow::UseCameraLibraryForTests(const std::string& path)
{
    CameraLibraryOverride() = path;
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_curResNo(-1), m_resBoxReady(false), ui(nullptr), m_MorvCamera(nullptr),
      m_closing(false)
{
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    setWindowTitle(QString::fromUtf8("Velmora拍摄仪数字化采集系统"));
    setWindowIcon(QIcon(":/icon/title.jpg"));
    InitArgument();
    InitMainWindow();
}

MainWindow::~MainWindow()
{
    // A photograph still in hand is finished before the library goes; its file
    // never reached the strip, so it goes with the strip's files.
    if (m_photographs) {
        const QString unseen = m_photographs->FileInHand();
        m_photographs.reset();
        if (!unseen.isEmpty())
            general::Morv_Config_Remove_File(QFile::encodeName(unseen).constData());
    }
    delete ui;
    ui = nullptr;
    if (m_MorvCamera != nullptr) {
        if (m_MorvCamera->UnInit() < 0)
            puts("uninit camera failure");
        m_MorvCamera->FreeLib();
        delete m_MorvCamera;
        m_MorvCamera = nullptr;
    }
    puts("close mainwindow");
    Empty_thumlist();
    if (gMainWindow == this)
        gMainWindow = nullptr;
}

void MainWindow::InitArgument()
{
    m_devLock.unlock();

    ui->devlistcomb->clear();

    QListWidget* strip = ui->imgshowwidgt;
    strip->setViewMode(QListView::IconMode);
    strip->setResizeMode(QListView::Fixed);
    strip->setMovement(QListView::Static);
    strip->setIconSize(QSize(100, 100));
    strip->setSelectionMode(QAbstractItemView::ExtendedSelection);
    strip->setSpacing(0);
    strip->verticalScrollBar()->setDisabled(true);
    strip->setLayoutMode(QListView::Batched);
    strip->setFlow(QListView::TopToBottom);
    strip->clear();
    strip->viewport()->installEventFilter(this);

    m_curResNo = -1;
    m_resList.clear();
    // The rotation box can be used before any camera: its choice is kept for
    // the first camera opened.
    FreshCamRotateTypeWidget();
    m_status.SetProblem(PreviewStatus::Problem::NoCamera);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(kStallMs);

    m_strip.reset(new ThumbnailStrip(strip));
}

void MainWindow::InitMainWindow()
{
    EnableWidgets(false, true);
    gMainWindow = this;
    CreateSlotConnect();
    QTimer::singleShot(300, this, &MainWindow::onslot_StartCamera);
}

void MainWindow::CreateSlotConnect()
{
    // The window's own signals are always queued: their slots run from the
    // event loop, after the code that emitted them has returned.
    connect(this, &MainWindow::deviceChange, this, &MainWindow::ondeviceChange, Qt::QueuedConnection);
    connect(this, &MainWindow::deviceListFresh, this, &MainWindow::ondeviceListFresh, Qt::QueuedConnection);
    connect(this, &MainWindow::deviceRunningSwitch, this, &MainWindow::ondeviceRunningSwitch,
            Qt::QueuedConnection);
    connect(this, &MainWindow::imglistwidget_previewimage, this,
            &MainWindow::onslot_imglistwidget_previewimage, Qt::QueuedConnection);
    connect(this, &MainWindow::imglistwidget_popupmenu, this, &MainWindow::onslot_imglistwidget_popupmenu,
            Qt::QueuedConnection);
    connect(ui->setBtn, &QPushButton::clicked, this, &MainWindow::onslot_setbtn_setwidget);
    // Export all; clicked's checked flag must not reach the type.
    connect(ui->saveBtn, &QPushButton::clicked, this, [this] { onslot_savebtn_createfile(); });
    connect(ui->photoBtn, &QPushButton::clicked, this, &MainWindow::onslot_setbtn_takephoto);
    connect(ui->devlistcomb, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::onslot_devlistcomb_changecurrentindex);
    connect(ui->dpilistcomb, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::onslot_dpilistcomb_changecurrentindex);
    connect(ui->multPageCB, &QCheckBox::toggled, this, &MainWindow::onslot_multipagecb_change);
    connect(ui->filemodecomb, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::onslot_filemodecomb_changecurrentindex);
    // Choosing the camera again in the device box retries an open that failed.
    connect(ui->devlistcomb, qOverload<int>(&QComboBox::activated), this, [this] {
        if (!m_cameraRunning)
            emit deviceRunningSwitch(kSwitchAfterBoxChange);
    });
    connect(ui->rotatestylecomb, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!m_cameraRunning && !m_fillingRotationBox)
            m_rotationWithoutCamera = ui->rotatestylecomb->currentText();
        update(ui->frame->geometry());
    });
    // A picture that stops changing is marked, and unmarked when frames come again.
    connect(m_stallTimer, &QTimer::timeout, this, &MainWindow::CheckStall);
}

void MainWindow::SetCameraRunning(bool running)
{
    m_cameraRunning = running;
    // A closed camera's last frame must not look live; a new one starts blank.
    m_frame.Clear();
    if (running)
        m_stallTimer->start();
    else
        m_stallTimer->stop();
    update(ui->frame->geometry());
}

void MainWindow::RefreshPreviewStatus()
{
    bool attached = false;
    for (const _tag_unit_camera& rec : m_devList.records())
        attached = attached || rec.connect == kCameraAttached;
    if (!attached)
        m_status.SetProblem(PreviewStatus::Problem::NoCamera);
    else if (m_cameraRunning)
        m_status.SetProblem(PreviewStatus::Problem::None);
    // Otherwise the failed open's reason stays.
    update(ui->frame->geometry());
}

void MainWindow::onslot_StartCamera()
{
    const std::string& path = CameraLibraryOverride();
    m_MorvCamera = path.empty() ? new CCameraSDK() : new CCameraSDK(path);
    if (m_MorvCamera->LoadLib() < 0) {
        puts("load camera lib  fail");
        printf("[%s] no camera attached: the camera library is not available\n", __func__);
        fflush(stdout);
        delete m_MorvCamera;
        m_MorvCamera = nullptr;
        return;
    }
    int r = m_MorvCamera->Init();
    if (r < 0)
        printf("init camera fail %d\n", r);
    r = m_MorvCamera->RegCallBackCameraChange(MainWindow::hotplugCallBack);
    printf("RegCallBackCameraChange callback function  %d\n", r);
    printf("[%s] no camera attached yet: cameras appear as the library reports them\n", __func__);
    fflush(stdout);
}

void MainWindow::EnableWidgets(bool enable, bool enableDeviceBox)
{
    ui->devlistcomb->setEnabled(enableDeviceBox);
    ui->dpilistcomb->setEnabled(enable);
    ui->filemodecomb->setEnabled(enable);
    ui->colormodecomb->setEnabled(enable);
    ui->cropstylecomb->setEnabled(enable);
    ui->multPageCB->setEnabled(enable);
    ui->photoBtn->setEnabled(enable);
    ui->saveBtn->setEnabled(enable);
    ui->setBtn->setEnabled(enable);
    ui->imgshowwidgt->setEnabled(enable);
    // Without a camera (and not busy, nor a photograph in hand) the
    // photographs kept can still be exported, opened, deleted and set up: the
    // conversions need no camera.
    const bool photographInHand = m_photographs && m_photographs->Busy();
    if (!enable && enableDeviceBox && !photographInHand && !m_strip->Entries().empty()) {
        ui->filemodecomb->setEnabled(true);
        ui->multPageCB->setEnabled(true);
        ui->saveBtn->setEnabled(true);
        ui->setBtn->setEnabled(true);
        ui->imgshowwidgt->setEnabled(true);
    }
    // The multi-page box follows the file mode, also while the rest is disabled.
    MultiPageRule::Apply(ui->multPageCB, ui->filemodecomb->currentText());
}

bool MainWindow::MayCloseWithPhotographs()
{
    const int kept = static_cast<int>(m_strip->Entries().size());
    if (kept == 0)
        return true;
    // Closing deletes the preview files: the user is asked, and going back to
    // the window is what Enter or Escape does.
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("缩略图栏中还有 %n 张照片未导出。关闭窗口将删除这些照片。", "", kept),
                    QMessageBox::NoButton, this);
    QPushButton* back = box.addButton(tr("返回"), QMessageBox::RejectRole);
    QPushButton* close = box.addButton(tr("关闭并删除照片"), QMessageBox::DestructiveRole);
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    return box.clickedButton() == close;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!MayCloseWithPhotographs()) {
        event->ignore();
        return;
    }
    // From here on, device events still queued must not open a camera again.
    m_closing = true;
    ondeviceRunningSwitch(kSwitchAtClose);
    QMainWindow::closeEvent(event);
}
