// One document for many photographs exists only for the document formats:
// the multi-page box follows the file mode.
#pragma once

#include <QString>

class QCheckBox;

class MultiPageRule
{
public:
    // "pdf" and "ofd", exactly as the file-mode box shows them.
    static bool Allows(const QString& fileMode);
    // For a document format the box is enabled and keeps its check; for any
    // other mode it is unchecked and disabled.
    static void Apply(QCheckBox* box, const QString& fileMode);
};
