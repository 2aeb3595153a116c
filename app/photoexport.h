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
};

class PhotoExport
{
public:
    PhotoExport(CCameraSDK& camera, int& nextExportNo);

    // The formats the file manager writes, by extension.
    static bool KnownFormat(const QString& ext);

    ExportOutcome Run(const std::list<_tag_unit_Thum_file_unit>& work, const QString& folder,
                      const QString& ext, bool multiPage, int quality);

    // The next free export file name; the number is used up, also the ones
    // skipped because their name is taken.
    QString TakeExportFile(const QString& folder, const QString& ext);

private:
    ExportOutcome OneDocument(const std::list<_tag_unit_Thum_file_unit>& work, const QString& folder,
                              const QString& ext);
    ExportOutcome FilePerPhotograph(const std::list<_tag_unit_Thum_file_unit>& work, const QString& folder,
                                    const QString& ext);

    CCameraSDK& m_camera;
    int& m_next;
};
