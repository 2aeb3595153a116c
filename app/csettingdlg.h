// The settings dialog: save folder and JPG quality, offered to the caller to
// preset before exec and read back after acceptance. It writes nothing itself.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class CSettingDlg;
}
class QCloseEvent;
class QKeyEvent;

class CSettingDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSettingDlg(QWidget* parent = nullptr);
    ~CSettingDlg() override;

    void init();
    QString filePath();
    // 0: stored and shown; -1: refused (not the user's own writable folder).
    int SetFilePath(QString folder);
    void SetImgQuality(int quality);
    int ImgQuality();
    // 0 when the effective user owns path and has its owner write bit, else -1.
    int checkWritable(const char* path);

    // Whether the folder chooser stored a folder, so a caller whose own folder
    // was refused as preset can tell the user's choice from the HOME start.
    bool folderChosen() const { return m_folderChosen; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onSaveFilePath();
    void onOkBtn();
    void onCancelBtn();

private:
    Ui::CSettingDlg* ui;
    QString m_filePath;
    bool m_folderChosen = false;
};
