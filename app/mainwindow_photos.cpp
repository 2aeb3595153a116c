// Photographs, the thumbnail strip's events and menu, export and import. The
// work is done by ThumbnailStrip, PhotoExport and PhotoImport; these are the
// window's entry points.
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>
#include <stdio.h>

#include "ccamerasdk.h"
#include "general.h"
#include "mainwindow.h"
#include "photoexport.h"
#include "photographtaker.h"
#include "photoimport.h"
#include "thumbnailstrip.h"
#include "ui_mainwindow.h"

namespace {
bool FileExists(const QString& path)
{
    // The helper returns 0 for an existing file; the path is encoded as the file system expects.
    return general::Morv_Config_Is_Exit_File(QFile::encodeName(path).constData()) == 0;
}

// With no recorded position the pointer's current position is used.
QPoint TakeFront(std::deque<QPoint>& queue)
{
    if (queue.empty())
        return QCursor::pos();
    const QPoint p = queue.front();
    queue.pop_front();
    return p;
}

// The context menu's actions, by the number their data carries.
enum class MenuAction : int
{
    Open = 1,
    DeleteSelected = 2,
    DeleteAll = 3,
    ExportSelected = 4,
    ExportAll = 5,
    Import = 6,
};

// The array's order is the menu's order; each number becomes the last field of an action's data.
const struct
{
    MenuAction action;
    const char* text;
} kMenuActions[] = {{MenuAction::Open, "打开"},          {MenuAction::DeleteSelected, "选择删除"},
                    {MenuAction::DeleteAll, "全部删除"}, {MenuAction::ExportSelected, "选择导出"},
                    {MenuAction::ExportAll, "全部导出"}, {MenuAction::Import, "导入"}};
} // namespace

QString MainWindow::key_thumlist()
{
    return m_strip->key_thumlist();
}
void MainWindow::Append_thumlist(QString name, QString file)
{
    m_strip->Append_thumlist(name, file);
}
QString MainWindow::IsExit_thumlist(QString name)
{
    return m_strip->IsExit_thumlist(name);
}
void MainWindow::Delete_thumlist(QString name)
{
    m_strip->Delete_thumlist(name);
}
void MainWindow::Empty_thumlist()
{
    m_strip->Empty_thumlist();
}
void MainWindow::Insert_thumlist(QString name, QString file)
{
    m_strip->Insert_thumlist(name, file);
}
QString MainWindow::Eject_thumlist(int position)
{
    return m_strip->Eject_thumlist(position);
}
void MainWindow::addItem_imglistwidget(QString name, QString file)
{
    m_strip->addItem_imglistwidget(name, file);
}

// Only the strip's viewport is handled. A left double click or right press records its global
// position before the signal, so the slot acts where the event was, not where the pointer is when
// it runs. Every event is still passed on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    printf("func-%s\n", __func__);
    if (ui != nullptr && watched == ui->imgshowwidgt->viewport()) {
        printf("func-%s  imgshowwidgt type:%d\n", __func__, static_cast<int>(event->type()));
        if (event->type() == QEvent::MouseButtonDblClick) {
            printf("func-%s  imgshowwidgt   MouseButtonDblClick\n", __func__);
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_previewClicks.push_back(mouse->globalPos());
                emit imglistwidget_previewimage();
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            printf("func-%s  imgshowwidgt   MouseButtonRight\n", __func__);
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                m_menuClicks.push_back(mouse->globalPos());
                emit imglistwidget_popupmenu();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The item's text is the key to its file; the file opens in the desktop's default program. Nothing
// happens without an item or file.
void MainWindow::OpenPhotographAt(const QPoint& global)
{
    QListWidgetItem* item = m_strip->ItemAt(global);
    if (item == nullptr)
        return;
    printf("item:%s\n", item->text().toUtf8().constData());
    const QString file = IsExit_thumlist(item->text());
    if (file.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

void MainWindow::onslot_imglistwidget_previewimage()
{
    // Taken even when the strip is disabled, so each recorded position stays paired with its own
    // signal.
    const QPoint global = TakeFront(m_previewClicks);
    if (!ui->imgshowwidgt->isEnabled())
        return;
    OpenPhotographAt(global);
}

void MainWindow::onslot_imglistwidget_popupmenu()
{
    const QPoint global = TakeFront(m_menuClicks);
    if (!ui->imgshowwidgt->isEnabled())
        return;
    // All six actions are made, but off a photograph only Import is added. Each action's data is
    // "x|y|n": "120|340|4" asks for an export of the selection, for a click at (120, 340).
    QMenu* menu = new QMenu(this);
    const bool onItem = m_strip->ItemAt(global) != nullptr;
    QList<QAction*> actions;
    for (const auto& a : kMenuActions) {
        QAction* action = new QAction(tr(a.text), menu);
        connect(action, &QAction::triggered, this, &MainWindow::onslot_imglistwidget_echopopupmenu);
        action->setData(QString("%1|%2|%3").arg(global.x()).arg(global.y()).arg(static_cast<int>(a.action)));
        actions << action;
        // Import needs no photograph under the pointer.
        if (onItem || a.action == MenuAction::Import)
            menu->addAction(action);
    }
    // exec blocks until the menu closes, so the chosen slot has already run; deleting the menu
    // deletes its actions as children.
    menu->exec(global);
    for (QAction* action : actions)
        disconnect(action, nullptr, this, nullptr);
    delete menu;
}

void MainWindow::onslot_imglistwidget_echopopupmenu()
{
    printf("[%s][%d] \n", __func__, __LINE__);
    auto* action = qobject_cast<QAction*>(sender());
    if (action == nullptr)
        return;
    const QStringList fields = action->data().toString().split('|');
    // Data not in three fields is ignored.
    if (fields.size() != 3)
        return;
    const QPoint global(fields[0].toInt(), fields[1].toInt());
    switch (static_cast<MenuAction>(fields[2].toInt())) {
    case MenuAction::Open:
        OpenPhotographAt(global);
        break;
    case MenuAction::DeleteSelected:
        m_strip->DeleteSelected();
        // Refreshed with the running state so the photographs' controls follow whether the strip
        // still holds any.
        EnableWidgets(m_cameraRunning, true);
        break;
    case MenuAction::DeleteAll:
        m_strip->DeleteAll();
        EnableWidgets(m_cameraRunning, true);
        break;
    case MenuAction::ExportSelected:
        onslot_savebtn_createfile(kExportSelected);
        break;
    case MenuAction::ExportAll:
        onslot_savebtn_createfile(kExportAll);
        break;
    case MenuAction::Import:
        ImportFile_EchoPopupMenu();
        break;
    default:
        break;
    }
}

// Ignored without a library or while a photograph is in progress. All controls, the device box
// too, stay disabled until onPhotographTaken. Crop, rotation and colour come from the boxes' item
// data, and TakePreviewName gives the next name and file in the save folder.
void MainWindow::onslot_setbtn_takephoto()
{
    if (m_MorvCamera == nullptr || (m_photographs && m_photographs->Busy()))
        return;
    EnableWidgets(false, false);
    const PhotographSettings settings{m_settings.jpgQuality(), ui->cropstylecomb->currentData().toInt(),
                                      ui->rotatestylecomb->currentData().toInt(),
                                      ui->colormodecomb->currentData().toInt()};
    QString name;
    QString file;
    m_strip->TakePreviewName(m_settings.savePath(), &name, &file);
    printf("[%s][%d] file:%s\n", __func__, __LINE__, file.toUtf8().constData());
    // Made once, at the first photograph, and connected once.
    if (!m_photographs) {
        m_photographs.reset(new PhotographTaker(m_MorvCamera));
        connect(m_photographs.get(), &PhotographTaker::taken, this, &MainWindow::onPhotographTaken);
    }
    // Processed and written on the taker's thread: the preview keeps painting
    // meanwhile, with the controls disabled until it is done.
    m_photographs->Take(settings, m_frame, name, file);
}

void MainWindow::onPhotographTaken(QString name, QString file, int result)
{
    printf("[%s][%d] SaveVideoData %d\n", __func__, __LINE__, result);
    // Success needs both result 0 and the file on disk; result 1 gets its own message, other
    // results a write-failure reason.
    if (result == 0 && FileExists(file)) {
        addItem_imglistwidget(name, file);
        Append_thumlist(name, file);
        m_status.SetPhotographProblem(QString());
    } else {
        // The room a photograph needs is not known here: a disk counts as
        // full when it has next to none left.
        m_status.SetPhotographProblem(
            result == 1 ? tr("拍摄仪还没有送来画面")
                        : PhotoExport::WriteFailureReason(result, QFileInfo(file).absolutePath(), 0));
    }
    // Only the preview frame is repainted, where the problem text is shown.
    update(ui->frame->geometry());
    // A camera closed meanwhile left the controls as a window without one has
    // them; the photograph may now be one to keep usable.
    EnableWidgets(m_cameraRunning, true);
}

void MainWindow::ShowNotice(const QString& text)
{
    // Window-modal and not waited for: the export or import has finished.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// All controls are disabled during the export. An unknown format or no library exports nothing.
// Exporting all with no failure empties the strip; otherwise only outcome.done leaves it. Example:
// five exported, one failed: four are removed and one stays, and the notice says which stayed.
void MainWindow::onslot_savebtn_createfile(int type)
{
    EnableWidgets(false, false);
    const QString folder = m_settings.savePath();
    const QString ext = ui->filemodecomb->currentText();
    const bool multiPage = ui->multPageCB->isChecked();
    const int quality = m_settings.jpgQuality();
    if (!PhotoExport::KnownFormat(ext)) {
        printf("[%s][%d] file format unsurpport\n", __func__, __LINE__);
    } else if (m_MorvCamera != nullptr) {
        const std::list<_tag_unit_Thum_file_unit> work =
            type == kExportSelected ? m_strip->SelectedEntries() : m_strip->Entries();
        const ExportOutcome outcome = m_export.Run(*m_MorvCamera, work, folder, ext, multiPage, quality);
        // Only what was exported (or whose file was gone) leaves the strip.
        if (type != kExportSelected && outcome.failed == 0)
            m_strip->DeleteAll();
        else
            m_strip->Remove(outcome.done);
        if (!outcome.problems.isEmpty()) {
            QString text = tr("%n 张照片未能导出：", "", outcome.problems.size());
            text += "\n" + outcome.problems.join("\n");
            // When every problem is a failure, all of them remain; otherwise only the failed count
            // does.
            if (outcome.failed == outcome.problems.size())
                text += "\n" + tr("这些照片仍保留在缩略图栏中。");
            else if (outcome.failed > 0)
                text += "\n" + tr("其中 %n 张仍保留在缩略图栏中。", "", outcome.failed);
            if (!outcome.written.isEmpty())
                text += "\n" + tr("其余照片已导出到 %1。").arg(QDir::toNativeSeparators(folder));
            ShowNotice(text);
        }
    }
    EnableWidgets(m_cameraRunning, true);
}

// Copies the chosen file into the save folder under the next preview name. It joins the strip only
// when copied and present on disk; a failed copy shows its reason, and a copy that reports success
// but left no file shows nothing.
void MainWindow::ImportFile_EchoPopupMenu()
{
    const QString chosen = QFileDialog::getOpenFileName(this, tr("导入一个jpg格式图像"), QString(),
                                                        "Image Files(*.jpg);;All(*.*)");
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    QString name;
    QString target;
    m_strip->TakePreviewName(m_settings.savePath(), &name, &target);
    const PhotoImport::Result r = PhotoImport::Copy(chosen, target);
    printf("[%s][%d] import %s -> %s: %d\n", __func__, __LINE__, chosen.toUtf8().constData(),
           target.toUtf8().constData(), static_cast<int>(r));
    if (r == PhotoImport::Copied && FileExists(target)) {
        addItem_imglistwidget(name, target);
        Append_thumlist(name, target);
        EnableWidgets(m_cameraRunning, true);
    } else if (r != PhotoImport::Copied) {
        ShowNotice(tr("%1 未导入：%2。").arg(QDir::toNativeSeparators(chosen), PhotoImport::Reason(r)));
    }
}
