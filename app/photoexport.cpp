#include "photoexport.h"

#include <QFile>
#include <stdio.h>

#include "ccamerasdk.h"
#include "general.h"
#include "thumbnailstrip.h"

namespace {
bool FileExists(const QString& path)
{
    return general::Morv_Config_Is_Exit_File(QFile::encodeName(path).constData()) == 0;
}
} // namespace

bool PhotoExport::KnownFormat(const QString& ext)
{
    return ext == "jpg" || ext == "bmp" || ext == "pdf" || ext == "ofd";
}

QString PhotoExport::TakeExportFile(const QString& folder, const QString& ext)
{
    QString file;
    do {
        file = QString("%1/%2.%3").arg(folder, NumberName(m_next++), ext);
    } while (PathTaken(file));
    return file;
}

ExportOutcome PhotoExport::Run(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                               const QString& folder, const QString& ext, bool multiPage, int quality)
{
    camera.SetImageJPGQuality(quality);
    const bool document = multiPage && (ext == "pdf" || ext == "ofd");
    return document ? OneDocument(camera, work, folder, ext) : FilePerPhotograph(camera, work, folder, ext);
}

ExportOutcome PhotoExport::OneDocument(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                                       const QString& folder, const QString& ext)
{
    ExportOutcome outcome;
    QStringList queued;
    for (const _tag_unit_Thum_file_unit& e : work) {
        if (!FileExists(e.file)) {
            outcome.done << e.name; // nothing left to export: it leaves the strip
            continue;
        }
        const int r = camera.AddImageFiletoMultiFile(QFile::encodeName(e.file).constData());
        printf("[%s][%d] file:%s\n", __func__, __LINE__, e.file.toUtf8().constData());
        printf("[%s][%d] ((CCameraSDK*)m_MorvCamera)->AddImageFiletoMultiFile %d\n", __func__, __LINE__, r);
        if (r == 0)
            queued << e.name;
        else
            ++outcome.failed;
    }
    const QString target = TakeExportFile(folder, ext);
    const int r = camera.CombineMultiFile(QFile::encodeName(target).constData());
    printf("[%s][%d] file:%s\n", __func__, __LINE__, target.toUtf8().constData());
    printf("[%s][%d] ((CCameraSDK*)m_MorvCamera)->CombineMultiFile %d\n", __func__, __LINE__, r);
    if (r == 0 && FileExists(target)) {
        outcome.done << queued;
        outcome.written << target;
    } else {
        outcome.failed += queued.size();
    }
    return outcome;
}

ExportOutcome PhotoExport::FilePerPhotograph(CCameraSDK& camera,
                                             const std::list<_tag_unit_Thum_file_unit>& work,
                                             const QString& folder, const QString& ext)
{
    ExportOutcome outcome;
    for (const _tag_unit_Thum_file_unit& e : work) {
        if (!FileExists(e.file)) {
            outcome.done << e.name;
            continue;
        }
        const QString target = TakeExportFile(folder, ext);
        const int r = camera.ConvertImagetoImage(QFile::encodeName(e.file).constData(),
                                                 QFile::encodeName(target).constData());
        printf("[%s][%d] file:%s\n", __func__, __LINE__, target.toUtf8().constData());
        printf("[%s][%d] ((CCameraSDK*)m_MorvCamera)->ConvertImagetoImage %d\n", __func__, __LINE__, r);
        if (r == 0 && FileExists(target)) {
            outcome.done << e.name;
            outcome.written << target;
        } else {
            ++outcome.failed;
        }
    }
    return outcome;
}
