// Builds output and temporary file names from a naming record.
#pragma once

#include "morvfilerecords.h"

#include <string>

class CNameHelper
{
public:
    CNameHelper() {}

    static std::string GetTimeFromSysClock(int timeType, std::string separator);
    // The current serial text; steps the record's serial by its name kind.
    static std::string GetSerialNumFromInfo(_tag_file_Name* info, bool advance);
    static std::string GetFileNameOnlyFromInfo(_tag_file_Name* info, bool advance);
    // Full path, unique in its folder unless the overwrite bit is set.
    // A hidden temporary file name of the file manager in folder: prefix
    // "zuzuzuvora", separator "-morv-", the local time to the millisecond.
    static std::string TemporaryFileName(const std::string& folder, const std::string& format);
    static std::string OrganizeFileFromInfo(_tag_file_Name* info, bool advance);
    // Temporary-name variant: folder, hiding dot, prefix, separator, part.
    static std::string OrganizeFileFromInfo(_tag_file_Name* info, std::string part, int number);
    static std::string GetSerialFromInfo(_tag_file_Name* info, bool advance);
    static std::string GetTimeFromSnapshot(_tagSnapshot snapshot, int timeType, std::string separator);
    static std::string GetFileNameOnlyFromSnapshot(_tagSnapshot snapshot, _tag_file_Name info);
    static std::string OrganizeFileFromSnapshot(_tagSnapshot snapshot, _tag_file_Name info, int number);
};
