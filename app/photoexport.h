// Export of photographs into the save folder: one file per photograph as
// "<folder>/NNNN.<ext>", or one multi-page PDF or OFD document. Numbers never
// reuse a name that any directory entry has.
#pragma once

#include <QString>
#include <QStringList>
#include <list>

#include "mainwindowtypes.h"

class CCameraSDK;

struct ExportOutcome
{
    // Names of the photographs that may leave the strip: exported (the call
    // answered 0 and the file exists), or whose preview file was gone.
    QStringList done;
    // Photographs that were not exported and stay.
    int failed = 0;
    // Files written.
    QStringList written;
    // One line for each photograph not exported: its name and why.
    QStringList problems;
};

class PhotoExport
{
public:
    // The formats the file manager writes, by extension.
    static bool KnownFormat(const QString& ext);

    // The conversions go through the bound camera library.
    ExportOutcome Run(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                      const QString& folder, const QString& ext, bool multiPage, int quality);

    // The next free export file name; the number is used up, also the ones
    // skipped because their name is taken.
    QString TakeExportFile(const QString& folder, const QString& ext);

    // Why a page of a multi-page document cannot be used: its file is gone or
    // is no JPG picture a reader can size. Empty when it can.
    static QString PageProblem(const QString& file);
    // Why writing from source into folder failed with result.
    static QString FailureReason(int result, const QString& source, const QString& folder);
    // Why writing about `bytes` into folder failed with result: the folder not
    // writable, the disk full, or the result.
    static QString WriteFailureReason(int result, const QString& folder, qint64 bytes);

private:
    friend class MainWindowTestAccess;

    ExportOutcome OneDocument(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                              const QString& folder, const QString& ext);
    ExportOutcome FilePerPhotograph(CCameraSDK& camera, const std::list<_tag_unit_Thum_file_unit>& work,
                                    const QString& folder, const QString& ext);

    // Counted from 1 since start-up.
    int m_next = 1;
};
