// The choices that belong to a camera model, kept in one settings file per
// model ("backup/<vid>*<pid>.ini" in the program's settings folder): read
// when the camera opens, written when it closes. The values in use are this
// object's settings block; it is the one object that reads, checks and
// changes them (the settings dialog binds to it for the save folder and the
// JPG quality).
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <map>
#include <vector>

#include "mainwindowtypes.h"

// A model's stored choices as read, every missing or unusable value replaced
// by its default.
struct StoredChoices
{
    QString resolution; // empty: the camera's current one
    QString fileType;   // checked against the file type list when restored
    bool multiPage = false;
    int jpgQuality = 95;
    QString savePath;
    QString cropText;
    int colorValue = 0;
    QString rotateText;
};

// The choices as the window shows them when the camera is closed.
struct ShownChoices
{
    QString resolution;
    QString fileType;
    bool multiPage = false;
    int colorValue = 0;
    QString cropText;
    QString rotateText;
};

class CameraSettings
{
public:
    static const int kDefaultJpgQuality = 95;

    // The values in use, for filling the option boxes.
    const _tag_file_argv& choices() const { return m_block; }
    // The lists the boxes offer, and a rotation chosen while no camera ran.
    void setColorList(const std::vector<_tag_unit_cam_file_color_unit>& list) { m_block.colorList = list; }
    void setFileTypeList(const QStringList& list) { m_block.fileTypeList = list; }
    void setRotateText(const QString& text) { m_block.rotateText = text; }

    // Reads the camera model's file. When the settings folder cannot be had
    // (printed, with the caller's name) it reads what this run kept in memory
    // for the model, and answers false. The block is not touched.
    // The model read is the one WriteChosen writes for later.
    bool Read(const _tag_unit_camera& camera, const char* caller, StoredChoices* stored);
    // Takes stored choices into the block: a file type that is not in the
    // block's list becomes the first one.
    void Restore(const StoredChoices& stored);
    // Writes all ten keys: the shown choices, the save folder and JPG quality
    // from the block. When the folder cannot be had they are kept in memory
    // until the program ends, and the answer is false.
    bool Write(const _tag_unit_camera& camera, const ShownChoices& shown, const char* caller);
    // Writes the save folder and JPG quality at once, for the model last read,
    // also while its camera is unplugged: a choice confirmed then is not lost
    // when the camera comes back or the program ends abruptly. False when no
    // model was read yet or no file could be had (then kept in memory).
    bool WriteChosen(const char* caller);

    QString savePath() const { return m_block.savePath; }
    int jpgQuality() const { return m_block.jpgQuality; }
    // A save folder is taken only when it is a folder this user owns and may
    // write; anything else (a folder that vanished, a file, another user's
    // folder) would make every photograph and export fail or land where the
    // user cannot see it. Answers whether it was taken.
    bool setSavePath(const QString& folder);
    // 1 to 100; answers whether it was taken.
    bool setJpgQuality(int quality);

    static bool IsUsableSaveFolder(const QString& folder);
    static bool IsUsableJpgQuality(int quality) { return quality >= 1 && quality <= 100; }

private:
    friend class MainWindowTestAccess;

    // Writes through setValue(group, key, value) into the model's file, or
    // into memory when the file cannot be had (answering false).
    template <typename Fill> bool Store(const _tag_unit_camera& camera, const char* caller, Fill fill);

    _tag_file_argv m_block;
    // The model whose file the choices belong to, once a camera was read.
    bool m_hasModel = false;
    _tag_unit_camera m_model;
    // Per model ("<vid>*<pid>"), "group/key" to value, while no file can be had.
    std::map<QString, QMap<QString, QVariant>> m_memory;
};
