// The settings button: the settings dialog preset with the save folder and
// JPG quality in use, whose values come back on acceptance and are written to
// the camera's settings file at once.
#include <QMessageBox>
#include <stdio.h>

#include "csettingdlg.h"
#include "mainwindow.h"

void MainWindow::onslot_setbtn_setwidget()
{
    CSettingDlg dlg(this);
    const QString earlier = m_settings.savePath();
    // A folder the dialog refuses (gone, not writable, another user's) is not
    // shown: the dialog starts at HOME, and OK takes HOME, as a folder the
    // photographs can be saved in.
    const bool presetTaken = dlg.SetFilePath(earlier) == 0;
    dlg.SetImgQuality(m_settings.jpgQuality());
    if (dlg.exec() != QDialog::Accepted) {
        printf("[%s] user clicked cancel button\n", __func__);
        return;
    }
    printf("[%s] user clicked ok button\n", __func__);
    m_settings.setJpgQuality(dlg.ImgQuality());

    const QString chosen = dlg.filePath();
    // The folder may have gone or lost its write permission while the dialog
    // was open; photographs would then fail to save.
    if (chosen != earlier && !m_settings.setSavePath(chosen)) {
        printf("[%s] save folder %s is gone or not writable, keeping %s\n", __func__,
               chosen.toUtf8().constData(), earlier.toUtf8().constData());
        QMessageBox::warning(
            this, tr("设置"),
            tr("保存路径“%1”已不存在或不可写入，仍使用原来的保存路径“%2”。").arg(chosen, earlier));
    } else if (!presetTaken && !dlg.folderChosen()) {
        printf("[%s] save folder %s is refused, using %s\n", __func__, earlier.toUtf8().constData(),
               chosen.toUtf8().constData());
        QMessageBox::warning(this, tr("设置"),
                             tr("保存路径“%1”已不存在或不可写入，已改用主目录“%2”。").arg(earlier, chosen));
    }
    m_settings.WriteChosen(__func__);
}
