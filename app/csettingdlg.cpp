/*
 * A settings dialog that holds a save folder and a JPEG quality. The folder starts at HOME.
 * SetFilePath and the folder chooser accept a new folder only when checkWritable passes; otherwise
 * the line edit goes back to the current folder. SetImgQuality and ImgQuality translate between a
 * 1–100 quality and one of five fixed items in the quality box. OK accepts and Cancel rejects;
 * Escape also rejects.
 */
#include "csettingdlg.h"

#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <sys/stat.h>
#include <unistd.h>

#include "ui_csettingdlg.h"

namespace {
QString HomeFolder()
{
    return QString::fromUtf8(qgetenv("HOME"));
}

// The quality each item of the quality box stands for, top to bottom.
const int kItemQuality[] = {95, 70, 50, 30, 10};
} // namespace

CSettingDlg::CSettingDlg(QWidget* parent) : QDialog(parent), ui(new Ui::CSettingDlg)
{
    ui->setupUi(this);
    // The minimum and maximum are both set to the size left by the layout, so the dialog is fixed
    // at that size.
    setMinimumSize(size());
    setMaximumSize(size());
    setWindowIcon(QIcon(":/icon/setting"));
    setWindowTitle(QString::fromUtf8("设置"));
    ui->softnamevaluelable->setText(QString::fromUtf8("Velmora拍摄仪数字化采集系统"));
    ui->softinfovaluelable->setText(QString::fromUtf8("PlimoBase 202101"));
    init();
    connect(ui->openfiledlgbtn, &QPushButton::clicked, this, &CSettingDlg::onSaveFilePath);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &CSettingDlg::onCancelBtn);
    connect(ui->okBtn, &QPushButton::clicked, this, &CSettingDlg::onOkBtn);
}

CSettingDlg::~CSettingDlg()
{
    delete ui;
}

void CSettingDlg::init()
{
    // If HOME is unset, the starting folder is an empty string.
    m_filePath = HomeFolder();
    ui->imgPressB->setCurrentIndex(0);
    ui->filepathEdit->setText(m_filePath);
}

QString CSettingDlg::filePath()
{
    return m_filePath;
}

int CSettingDlg::SetFilePath(QString folder)
{
    // A folder that fails the check leaves both m_filePath and the line edit unchanged, and -1 is
    // returned.
    if (checkWritable(folder.toUtf8().constData()) < 0)
        return -1;
    m_filePath = folder;
    ui->filepathEdit->setText(m_filePath);
    return 0;
}

void CSettingDlg::SetImgQuality(int quality)
{
    // Each quality is rounded down to an item's threshold. For example, 85 selects item 1, which
    // ImgQuality reads back as 70; 100 reads back as 95; 20 reads back as 10.
    int index = 4;
    if (quality >= 90)
        index = 0;
    else if (quality >= 70)
        index = 1;
    else if (quality >= 50)
        index = 2;
    else if (quality >= 30)
        index = 3;
    ui->imgPressB->setCurrentIndex(index);
}

int CSettingDlg::ImgQuality()
{
    const int index = ui->imgPressB->currentIndex();
    // Any index outside the table, such as -1 when nothing is selected, gives 10, the lowest item.
    if (index < 0 || index >= int(sizeof(kItemQuality) / sizeof(kItemQuality[0])))
        return 10;
    return kItemQuality[index];
}

int CSettingDlg::checkWritable(const char* path)
{
    struct stat st;
    // A null path, or a path that stat cannot read, is refused with -1.
    if (path == nullptr || stat(path, &st) != 0)
        return -1;
    // Only the owner's write bit counts: a folder written through its group or
    // others is not taken.
    if (st.st_uid == geteuid() && (st.st_mode & S_IWUSR))
        return 0;
    return -1;
}

void CSettingDlg::onSaveFilePath()
{
    const QString home = HomeFolder();
    // A current folder whose text starts with HOME opens the chooser at HOME itself. For example,
    // with HOME "/home/u", the folder "/home/u/Pictures" starts at "/home/u". Any other folder
    // opens as itself.
    const QString start = m_filePath.startsWith(home, Qt::CaseSensitive) ? home : m_filePath;

    QFileDialog chooser(this);
    // Directory with ShowDirsOnly is the folders-only mode (setFileMode resets
    // ShowDirsOnly, so the options come after it).
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setViewMode(QFileDialog::List);
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                       QFileDialog::HideNameFilterDetails);
    chooser.setLabelText(QFileDialog::Reject, tr("取消"));
    chooser.setDirectory(start);
    chooser.setWindowTitle(QString::fromUtf8("选择保存路径"));
    if (chooser.exec() != QDialog::Accepted)
        return;

    // A folder picked in the list is the selection, not the directory shown;
    // with nothing picked the selection is the directory itself.
    const QStringList selected = chooser.selectedFiles();
    QString chosen =
        selected.isEmpty() ? chooser.directory().absolutePath() : QDir(selected.first()).absolutePath();
    // When no folder comes back, the edit is reset to the folder already held.
    if (chosen.isEmpty()) {
        ui->filepathEdit->setText(m_filePath);
        return;
    }
    // Only a folder that passes the check replaces the held one and sets m_folderChosen; otherwise
    // the edit shows the previous folder again.
    if (checkWritable(chosen.toUtf8().constData()) == 0) {
        ui->filepathEdit->setText(chosen);
        m_filePath = chosen;
        m_folderChosen = true;
    } else {
        ui->filepathEdit->setText(m_filePath);
    }
}

void CSettingDlg::onOkBtn()
{
    accept();
}

void CSettingDlg::onCancelBtn()
{
    reject();
}

void CSettingDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the dialog as rejected, and the key is not passed on to QDialog.
    if (event->key() == Qt::Key_Escape) {
        hide();
        close();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSettingDlg::closeEvent(QCloseEvent* event)
{
    // Only forwards to the base class.
    QDialog::closeEvent(event);
}
