/*
 * Exports strip photographs into the save folder through the camera library. Run sets the JPG
 * quality, then either converts each photograph into its own numbered file or checks every page
 * and combines the pages into one document. Every path returns an ExportOutcome: done lists the
 * names that may leave the strip, failed counts the ones that stay, and problems holds one reason
 * per photograph, built from whether the file exists, whether the folder is writable and how much
 * free space it has. TakeExportFile draws numbers from m_next, which is shared across exports.
 */
#include "photoexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <stdio.h>
#include <sys/statvfs.h>

#include "camerasettings.h"
#include "ccamerasdk.h"
#include "general.h"
#include "thumbnailstrip.h"

namespace {
bool FileExists(const QString& path)
{
    // The general library answers 0 when the file exists; the path is passed in the local
    // file-system encoding.
    return general::Morv_Config_Is_Exit_File(QFile::encodeName(path).constData()) == 0;
}

QString Tr(const char* text)
{
    // The "MainWindow" context lets these texts be translated together with the window's own.
    return QCoreApplication::translate("MainWindow", text);
}

QString GoneText()
{
    return Tr(QT_TRANSLATE_NOOP("MainWindow", "照片文件已不存在，已从缩略图栏中移除"));
}

QString Line(const QString& name, const QString& why)
{
    return QString("%1：%2").arg(name, why);
}

// Less room than the bytes to write (and a little over) counts as full.
bool FolderFull(const QString& folder, qint64 bytes)
{
    struct statvfs vfs;
    // When statvfs fails the folder does not count as full, so the reason falls through to the
    // library's error number.
    if (statvfs(QFile::encodeName(folder).constData(), &vfs) != 0)
        return false;
    const qint64 room = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    // The 64 KiB margin is added to the bytes needed: with 100 KiB free and 50 KiB to write, 100 <
    // 114, so the folder counts as full.
    return room < bytes + 64 * 1024;
}
} // namespace

bool PhotoExport::KnownFormat(const QString& ext)
{
    return ext == "jpg" || ext == "bmp" || ext == "pdf" || ext == "ofd";
}

QString PhotoExport::TakeExportFile(const QString& folder, const QString& ext)
{
    QString file;
    // Each try uses up a number. With m_next at 3 and number 3's name taken, number 4's name is
    // returned and m_next is left at 5.
    do {
        file = QString("%1/%2.%3").arg(folder, NumberName(m_next++), ext);
    } while (PathTaken(file));
    return file;
}

QString PhotoExport::PageProblem(const QString& file)
{
    if (!FileExists(file))
        return GoneText();
    QImageReader reader(file);
    // The format is judged by the file's bytes, not its extension, and the size must be readable
    // as well.
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "jpeg" || !reader.size().isValid())
        return Tr(QT_TRANSLATE_NOOP("MainWindow", "该页被拒绝：照片文件不是可以读取的JPG图片"));
    return QString();
}

QString PhotoExport::FailureReason(int result, const QString& source, const QString& folder)
{
    if (!FileExists(source))
        return GoneText();
    // The source's size is the amount of room the free-space check asks for.
    return WriteFailureReason(result, folder, QFileInfo(source).size());
}

QString PhotoExport::WriteFailureReason(int result, const QString& folder, qint64 bytes)
{
    // Writability is checked before free space; the bare result number is the last resort.
    if (!CameraSettings::IsUsableSaveFolder(folder))
        return Tr(QT_TRANSLATE_NOOP("MainWindow", "保存路径“%1”不可写入")).arg(folder);
    if (FolderFull(folder, bytes))
        return Tr(QT_TRANSLATE_NOOP("MainWindow", "磁盘已满"));
    return Tr(QT_TRANSLATE_NOOP("MainWindow", "文件未能写入（错误 %1）")).arg(result);
}

ExportOutcome PhotoExport::Run(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                               const QString& folder, const QString& ext, bool multiPage, int quality)
{
    // Without a camera the library refuses the setting and keeps the quality
    // it was last given, which is this one unless it changed since.
    camera.SetImageJPGQuality(quality);
    // With multiPage set but a jpg or bmp extension, each photograph still gets its own file.
    const bool document = multiPage && (ext == "pdf" || ext == "ofd");
    return document ? OneDocument(camera, work, folder, ext) : FilePerPhotograph(camera, work, folder, ext);
}

ExportOutcome PhotoExport::OneDocument(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                                       const QString& folder, const QString& ext)
{
    ExportOutcome outcome;
    // Every page is looked at first: one the file manager would refuse makes
    // the whole document fail, so the document is not written and that page
    // is named.
    std::list<_tag_unit_Thum_file_unit> pages;
    for (const _tag_unit_Thum_file_unit& e : work) {
        const QString problem = PageProblem(e.file);
        if (problem.isEmpty()) {
            pages.push_back(e);
        } else if (!FileExists(e.file)) {
            outcome.done << e.name; // nothing left to export: it leaves the strip
            outcome.problems << Line(e.name, problem);
        } else {
            ++outcome.failed;
            outcome.problems << Line(e.name, problem);
        }
    }
    if (outcome.failed > 0) {
        // One bad page stops the document, so every usable page fails with it. With 5 photographs,
        // 1 not a JPG and 1 gone, failed is 4 and done holds the gone one.
        outcome.failed += static_cast<int>(pages.size());
        return outcome;
    }
    QStringList queued;
    for (const _tag_unit_Thum_file_unit& e : pages) {
        const int r = camera.AddImageFiletoMultiFile(QFile::encodeName(e.file).constData());
        printf("[%s][%d] file:%s\n", __func__, __LINE__, e.file.toUtf8().constData());
        printf("[%s][%d] ((CCameraSDK*)m_MorvCamera)->AddImageFiletoMultiFile %d\n", __func__, __LINE__, r);
        // A page the library will not queue counts as failed, but the document is still combined
        // from the pages that were queued.
        if (r == 0) {
            queued << e.name;
        } else {
            ++outcome.failed;
            outcome.problems << Line(e.name, FailureReason(r, e.file, folder));
        }
    }
    // The number is used up even if combining fails.
    const QString target = TakeExportFile(folder, ext);
    const int r = camera.CombineMultiFile(QFile::encodeName(target).constData());
    printf("[%s][%d] file:%s\n", __func__, __LINE__, target.toUtf8().constData());
    printf("[%s][%d] ((CCameraSDK*)m_MorvCamera)->CombineMultiFile %d\n", __func__, __LINE__, r);
    if (r == 0 && FileExists(target)) {
        outcome.done << queued;
        outcome.written << target;
        return outcome;
    }
    // The page the file manager refused, or one that changed while the
    // document was made, is the one at fault; otherwise the document as a
    // whole failed, for each of its pages.
    outcome.failed += queued.size();
    QStringList atFault;
    char refusedPath[4096] = {};
    const int refused = camera.GetRefusedPage(refusedPath, sizeof refusedPath);
    // GetRefusedPage gives a 1-based position among the queued pages; 0, or a position outside
    // them, names no page.
    if (refused >= 1 && refused <= queued.size())
        atFault << Line(
            queued[refused - 1],
            Tr(QT_TRANSLATE_NOOP("MainWindow", "该页被拒绝：文件管理器无法将它放入文档（错误 %1）")).arg(r));
    for (const _tag_unit_Thum_file_unit& e : pages) {
        // Pages are checked again only when no page was named, to catch a file that changed while
        // the document was being made.
        const QString problem = queued.contains(e.name) && refused == 0 ? PageProblem(e.file) : QString();
        if (!problem.isEmpty())
            atFault << Line(e.name, problem);
    }
    if (!atFault.isEmpty()) {
        outcome.problems << atFault;
        return outcome;
    }
    // With no page at fault, each queued page gets the general reason for the failure.
    for (const _tag_unit_Thum_file_unit& e : pages) {
        if (queued.contains(e.name))
            outcome.problems << Line(e.name, FailureReason(r, e.file, folder));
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
            outcome.problems << Line(e.name, GoneText());
            continue;
        }
        // A number is used up for every attempt, failed ones included.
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
            outcome.problems << Line(e.name, FailureReason(r, e.file, folder));
        }
    }
    return outcome;
}
