#include "camerasettings.h"

#include <QByteArray>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backupsetting.h"
#include "general.h"

namespace {
QString HomeFolder()
{
    return QString::fromUtf8(qgetenv("HOME"));
}

// The model's settings file, its folder made first; empty when the folder
// cannot be had. verb is the failure word of the caller's messages.
QString SettingsFile(const _tag_unit_camera& camera, const char* caller, const char* verb)
{
    char folder[4096] = {};
    if (general::Morv_Config_GetTempPath(sizeof(folder), folder) < 0) {
        printf("[%s][%d]%s GetTempPath \n", caller, __LINE__, verb);
        return QString();
    }
    QByteArray backup = QByteArray(folder) + "/backup";
    // The settings are the user's own: the folder is not readable by others.
    if (general::Morv_Config_Mkdir(backup.constData(), 700) < 0) {
        printf("[%s][%d]%s mkdir GetTempPath \n", caller, __LINE__, verb);
        return QString();
    }
    return QString::fromUtf8(backup) + QString("/%1*%2.ini").arg(camera.vid, 0, 16).arg(camera.pid, 0, 16);
}
} // namespace

bool CameraSettings::Read(const _tag_unit_camera& camera, const char* caller, StoredChoices* stored) const
{
    const QString file = SettingsFile(camera, caller, "fail");
    if (file.isEmpty())
        return false;
    backupSetting settings(file);
    StoredChoices s;
    s.resolution = settings.value("device", "res", QString()).toString();
    s.fileType = settings.value("file", "type", QString()).toString();
    s.multiPage = settings.value("file", "multpage", false).toBool();
    bool qualityOk = false;
    const int quality = settings.value("file", "quality", kDefaultJpgQuality).toInt(&qualityOk);
    s.jpgQuality = (qualityOk && IsUsableJpgQuality(quality)) ? quality : kDefaultJpgQuality;
    const QString path = settings.value("file", "path", HomeFolder()).toString();
    s.savePath = IsUsableSaveFolder(path) ? path : HomeFolder();
    s.cropText = settings.value("image", "crop-type", QString::fromUtf8("无")).toString();
    s.colorValue = settings.value("image", "color", 0).toInt();
    s.rotateText = settings.value("image", "rotate", QString::fromUtf8("无")).toString();
    *stored = s;
    return true;
}

void CameraSettings::Restore(const StoredChoices& stored)
{
    m_block.fileType =
        m_block.fileTypeList.contains(stored.fileType) ? stored.fileType : m_block.fileTypeList.value(0);
    m_block.multiPage = stored.multiPage ? 1 : 0;
    m_block.jpgQuality = stored.jpgQuality;
    m_block.savePath = stored.savePath;
    m_block.cropText = stored.cropText;
    m_block.colorValue = stored.colorValue;
    m_block.rotateText = stored.rotateText;
}

void CameraSettings::Write(const _tag_unit_camera& camera, const ShownChoices& shown,
                           const char* caller) const
{
    const QString file = SettingsFile(camera, caller, "failure");
    if (file.isEmpty())
        return;
    backupSetting settings(file);
    settings.setValue("device", "vid", QString::number(camera.vid, 16));
    settings.setValue("device", "pid", QString::number(camera.pid, 16));
    settings.setValue("device", "res", shown.resolution);
    settings.setValue("file", "path", m_block.savePath);
    settings.setValue("file", "type", shown.fileType);
    settings.setValue("file", "multpage", shown.multiPage);
    settings.setValue("file", "quality", m_block.jpgQuality);
    settings.setValue("image", "color", shown.colorValue);
    settings.setValue("image", "crop-type", shown.cropText);
    settings.setValue("image", "rotate", shown.rotateText);
}

bool CameraSettings::setSavePath(const QString& folder)
{
    if (!IsUsableSaveFolder(folder))
        return false;
    m_block.savePath = folder;
    return true;
}

bool CameraSettings::setJpgQuality(int quality)
{
    if (!IsUsableJpgQuality(quality))
        return false;
    m_block.jpgQuality = quality;
    return true;
}

bool CameraSettings::IsUsableSaveFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    struct stat st;
    if (stat(folder.toUtf8().constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & S_IWUSR);
}
