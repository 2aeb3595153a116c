/*
 * Keeps the multi-page box usable only for the pdf and ofd file modes; any other mode clears and
 * disables it.
 */
#include "multipagerule.h"

#include <QCheckBox>

bool MultiPageRule::Allows(const QString& fileMode)
{
    return fileMode == "pdf" || fileMode == "ofd";
}

void MultiPageRule::Apply(QCheckBox* box, const QString& fileMode)
{
    if (Allows(fileMode)) {
        box->setEnabled(true);
    } else {
        box->setChecked(false);
        box->setEnabled(false);
    }
}
