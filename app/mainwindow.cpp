#include "mainwindow.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <stdio.h>
#include <stdlib.h>

#include "ccamerasdk.h"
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
    : QMainWindow(parent), m_pendingFrames(0), m_curResNo(-1), m_resBoxReady(false), m_frameWidth(0),
      m_frameHeight(0), m_bufWidth(0), m_bufHeight(0), m_bufSize(0), m_frameBytes(0), m_frameBuf(nullptr),
      ui(nullptr), m_MorvCamera(nullptr), m_previewWidth(0), m_previewHeight(0), m_previewRotation(0),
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
    free(m_frameBuf);
    m_frameBuf = nullptr;
    if (gMainWindow == this)
        gMainWindow = nullptr;
}

void MainWindow::InitArgument()
{
    m_pendingFrames = 0;
    m_frameLock.clear();
    m_devLock.clear();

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

    m_frameWidth = 0;
    m_frameHeight = 0;
    m_curResNo = -1;
    m_resList.clear();
    m_frameBuf = nullptr;

    m_fileArgv.thumbNo = 1;
    m_fileArgv.thumbList.clear();
    m_fileArgv.exportNo = 1;
}

void MainWindow::InitMainWindow()
{
    EnableWidgets(false, true);
    gMainWindow = this;
    CreateSlotConnect();
    QTimer::singleShot(300, this, SLOT(onslot_StartCamera()));
}

void MainWindow::CreateSlotConnect()
{
    connect(this, SIGNAL(deviceChange(QString)), this, SLOT(ondeviceChange(QString)), Qt::QueuedConnection);
    connect(this, SIGNAL(deviceListFresh()), this, SLOT(ondeviceListFresh()), Qt::QueuedConnection);
    connect(this, SIGNAL(deviceRunningSwitch(int)), this, SLOT(ondeviceRunningSwitch(int)),
            Qt::QueuedConnection);
    connect(this, SIGNAL(imglistwidget_previewimage()), this, SLOT(onslot_imglistwidget_previewimage()),
            Qt::QueuedConnection);
    connect(this, SIGNAL(imglistwidget_popupmenu()), this, SLOT(onslot_imglistwidget_popupmenu()),
            Qt::QueuedConnection);
    connect(ui->setBtn, SIGNAL(clicked()), this, SLOT(onslot_setbtn_setwidget()));
    connect(ui->saveBtn, SIGNAL(clicked()), this, SLOT(onslot_savebtn_createfile()));
    connect(ui->photoBtn, SIGNAL(clicked()), this, SLOT(onslot_setbtn_takephoto()));
    connect(ui->devlistcomb, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onslot_devlistcomb_changecurrentindex(int)));
    connect(ui->dpilistcomb, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onslot_dpilistcomb_changecurrentindex(int)));
    connect(ui->multPageCB, SIGNAL(toggled(bool)), this, SLOT(onslot_multipagecb_change()));
    connect(ui->filemodecomb, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onslot_filemodecomb_changecurrentindex(int)));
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

    const QString mode = ui->filemodecomb->currentText();
    if (mode == "pdf" || mode == "ofd") {
        ui->multPageCB->setEnabled(true);
    } else {
        ui->multPageCB->setChecked(false);
        ui->multPageCB->setEnabled(false);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // From here on, device events still queued must not open a camera again.
    m_closing = true;
    ondeviceRunningSwitch(3);
    QMainWindow::closeEvent(event);
}
