/*
 * Keeps each camera model's choices in its own ini file, named by the model's hex vid and pid, in
 * a backup folder under the temp path. When that folder cannot be had, the choices go into an
 * in-memory map keyed the same way, which lasts for the run. Read remembers the model and fills
 * StoredChoices through ReadChoices, using a lookup bound to either the file or the map. Restore
 * then copies the choices into the block. Write and WriteChosen both go through Store, which gives
 * its fill a setter bound to the file or the map. Values enter the block only through checks
 * against the 1–100 range and the folder owner and write bit.
 */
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
    // A negative result from the temp-path query is treated as failure, and the caller's name and
    // verb are printed.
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
    // For example, vid 0x1a2b and pid 0x3c gives "<temp>/backup/1a2b*3c.ini": lower-case hex
    // without padding.
    return QString::fromUtf8(backup) + QString("/%1*%2.ini").arg(camera.vid, 0, 16).arg(camera.pid, 0, 16);
}
} // namespace

namespace {
QString MemoryKey(const _tag_unit_camera& camera)
{
    // Uses the same vid*pid text as the file name, so a model's memory entry and its file
    // correspond.
    return QString("%1*%2").arg(camera.vid, 0, 16).arg(camera.pid, 0, 16);
}

// value is any callable of the form (group, key, fallback) returning a QVariant. Because the file
// lookup and the memory lookup both pass through here, they get identical defaults and checks. A
// quality that is not a number or falls outside 1..100 (for example "abc" or 150) becomes 95. A
// save folder that fails IsUsableSaveFolder becomes HOME.
template <typename Get> StoredChoices ReadChoices(Get value)
{
    StoredChoices s;
    s.resolution = value("device", "res", QString()).toString();
    s.fileType = value("file", "type", QString()).toString();
    s.multiPage = value("file", "multpage", false).toBool();
    bool qualityOk = false;
    const int quality = value("file", "quality", CameraSettings::kDefaultJpgQuality).toInt(&qualityOk);
    s.jpgQuality = (qualityOk && CameraSettings::IsUsableJpgQuality(quality))
                       ? quality
                       : CameraSettings::kDefaultJpgQuality;
    const QString path = value("file", "path", HomeFolder()).toString();
    s.savePath = CameraSettings::IsUsableSaveFolder(path) ? path : HomeFolder();
    s.cropText = value("image", "crop-type", QString::fromUtf8("无")).toString();
    s.colorValue = value("image", "color", 0).toInt();
    s.rotateText = value("image", "rotate", QString::fromUtf8("无")).toString();
    return s;
}

template <typename Set>
void WriteChoices(Set setValue, const _tag_unit_camera& camera, const ShownChoices& shown,
                  const _tag_file_argv& block)
{
    // vid and pid are written as hex text, matching the file name.
    setValue("device", "vid", QString::number(camera.vid, 16));
    setValue("device", "pid", QString::number(camera.pid, 16));
    setValue("device", "res", shown.resolution);
    setValue("file", "path", block.savePath);
    setValue("file", "type", shown.fileType);
    setValue("file", "multpage", shown.multiPage);
    setValue("file", "quality", block.jpgQuality);
    setValue("image", "color", shown.colorValue);
    setValue("image", "crop-type", shown.cropText);
    setValue("image", "rotate", shown.rotateText);
}
} // namespace

bool CameraSettings::Read(const _tag_unit_camera& camera, const char* caller, StoredChoices* stored)
{
    // The model is remembered before the folder is checked, so WriteChosen can still write for it
    // later when this read fell back to memory.
    m_model = camera;
    m_hasModel = true;
    const QString file = SettingsFile(camera, caller, "fail");
    if (file.isEmpty()) {
        // No settings folder (HOME unset or not writable): the camera still
        // opens, with what this run kept for its model.
        const auto kept = m_memory.find(MemoryKey(camera));
        *stored = ReadChoices([&](const char* group, const char* key, const QVariant& fallback) {
            // With nothing kept for the model, every lookup returns its fallback, so the stored
            // choices are all defaults.
            if (kept == m_memory.end())
                return fallback;
            // Memory keys join group and key with a slash, for example "file/quality".
            return kept->second.value(QString(group) + "/" + key, fallback);
        });
        return false;
    }
    backupSetting settings(file);
    *stored = ReadChoices([&](const char* group, const char* key, const QVariant& fallback) {
        return settings.value(group, key, fallback);
    });
    return true;
}

void CameraSettings::Restore(const StoredChoices& stored)
{
    // A file type that is not in the list becomes the first entry of the list. If the list is
    // empty, value(0) gives an empty string.
    m_block.fileType =
        m_block.fileTypeList.contains(stored.fileType) ? stored.fileType : m_block.fileTypeList.value(0);
    m_block.multiPage = stored.multiPage ? 1 : 0;
    m_block.jpgQuality = stored.jpgQuality;
    m_block.savePath = stored.savePath;
    m_block.cropText = stored.cropText;
    m_block.colorValue = stored.colorValue;
    m_block.rotateText = stored.rotateText;
}

template <typename Fill>
bool CameraSettings::Store(const _tag_unit_camera& camera, const char* caller, Fill fill)
{
    const QString file = SettingsFile(camera, caller, "failure");
    if (file.isEmpty()) {
        // operator[] creates the model's map on its first write; later writes to the same
        // "group/key" replace the earlier value.
        QMap<QString, QVariant>& kept = m_memory[MemoryKey(camera)];
        fill([&](const char* group, const char* key, const QVariant& value) {
            kept.insert(QString(group) + "/" + key, value);
        });
        return false;
    }
    backupSetting settings(file);
    fill([&](const char* group, const char* key, const QVariant& value) {
        settings.setValue(group, key, value);
    });
    // Only the file path syncs before answering true; the memory path answers false.
    settings.sync();
    return true;
}

bool CameraSettings::Write(const _tag_unit_camera& camera, const ShownChoices& shown, const char* caller)
{
    return Store(camera, caller, [&](auto setValue) { WriteChoices(setValue, camera, shown, m_block); });
}

bool CameraSettings::WriteChosen(const char* caller)
{
    // Until Read has run, there is no model to write for.
    if (!m_hasModel)
        return false;
    return Store(m_model, caller, [&](auto setValue) {
        setValue("file", "path", m_block.savePath);
        setValue("file", "quality", m_block.jpgQuality);
    });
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
    // An empty name is rejected before stat. stat follows symlinks, so a link to a directory that
    // this effective user owns and may write to is also accepted.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & S_IWUSR);
}
