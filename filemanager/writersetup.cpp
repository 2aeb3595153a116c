/*
 * Passes the stored settings to a writer in a fixed order; an empty temp path or a cleared paper
 * or description flag skips that setter.
 */
#include "writersetup.h"

#include "cwriter.h"

void WriterSetUp::ApplyTo(CWriter* writer) const
{
    if (!tempPath.empty())
        writer->SetTempPath(tempPath);
    writer->SetCompression(compression);
    writer->SetFormat(format);
    if (paperSize)
        writer->SetPaperSize(paperWidth, paperHeight);
    writer->SetResolution(xDpi, yDpi);
    if (description)
        writer->SetDescription(descriptionText);
}
