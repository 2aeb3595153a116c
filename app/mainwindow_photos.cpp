// The thumbnail strip's events and the photograph and export actions.
// Photographs, export and import are not part of this build yet: their
// actions say so and change nothing.
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <stdio.h>

#include "general.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    printf("func-%s\n", __func__);
    if (ui != nullptr && watched == ui->imgshowwidgt->viewport()) {
        printf("func-%s  imgshowwidgt type:%d\n", __func__, static_cast<int>(event->type()));
        if (event->type() == QEvent::MouseButtonDblClick) {
            printf("func-%s  imgshowwidgt   MouseButtonDblClick\n", __func__);
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                emit imglistwidget_previewimage();
        } else if (event->type() == QEvent::MouseButtonPress) {
            printf("func-%s  imgshowwidgt   MouseButtonRight\n", __func__);
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                emit imglistwidget_popupmenu();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::Empty_thumlist()
{
    for (const _tag_unit_Thum_file_unit& entry : m_fileArgv.thumbList)
        general::Morv_Config_Remove_File(entry.file.toUtf8().constData());
    m_fileArgv.thumbList.clear();
    m_fileArgv.thumbNo = 1;
}

void MainWindow::onslot_imglistwidget_previewimage()
{
    printf("[%s] opening photographs is not available in this build\n", __func__);
}

void MainWindow::onslot_imglistwidget_popupmenu()
{
    printf("[%s] the photograph menu is not available in this build\n", __func__);
}

void MainWindow::onslot_imglistwidget_echopopupmenu()
{
    printf("[%s] the photograph menu is not available in this build\n", __func__);
}

void MainWindow::onslot_savebtn_createfile(int type)
{
    printf("[%s] export (type %d) is not available in this build\n", __func__, type);
}

void MainWindow::onslot_setbtn_takephoto()
{
    printf("[%s] photographs are not available in this build\n", __func__);
}
