/*
 * C entry points that answer 1 or 0. Only PdftoOfd converts, and it turns any std::exception into
 * 0.
 */
#include "suwellconvert.h"

#include "ofdpackage.h"
#include "pdfpages.h"
#include "siblingfile.h"

#include <exception>

int PdftoOfd(const char* srcpdf, const char* destofd)
{
    if (!srcpdf || !destofd || !*srcpdf || !*destofd)
        return 0;
    try {
        suwell::PdfPages pages(srcpdf);
        // Made only after the source has been read, so a bad source creates no file. Until
        // published, its destructor removes it.
        suwell::SiblingFile temp(destofd);
        suwell::WriteOfdPackage(temp.Path(), pages);
        temp.Publish();
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int ImagetoOfd(const char*, const char*)
{
    return 0;
}

int OfdtoImage(const char*, const char*)
{
    return 0;
}
