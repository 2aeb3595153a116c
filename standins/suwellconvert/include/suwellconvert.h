/*
 * libSuwellConvert: turns PDF documents into OFD documents (GB/T 33190-2016).
 *
 * A page that is nothing but one JPEG image drawn over the whole page keeps
 * that JPEG unchanged as its OFD page image; every other page is rendered at
 * 150 dpi, or lower for a page too large for 16 Mi pixels, and stored as a
 * JPEG. A page that cannot be rendered whole fails the conversion. Each OFD page is one image filling the
 * page, sized in millimetres from the PDF page.
 *
 * The calls are not safe to run at the same time; callers make one at a time.
 * Paths are 8-bit C strings used unchanged.
 */
#ifndef SUWELLCONVERT_H
#define SUWELLCONVERT_H

#if defined(SUWELLCONVERT_BUILD)
#define SUWELL_API __attribute__((visibility("default")))
#else
#define SUWELL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Converts every page of srcpdf into an OFD document at destofd, replacing a
 * file of that name. The document is written under a temporary name beside
 * destofd and renamed into place only when complete.
 * Returns 1 when the document was written, 0 when the source could not be
 * read or the result not saved; on 0, destofd is as it was before.
 */
SUWELL_API int PdftoOfd(const char* srcpdf, const char* destofd);

/* Not provided by this kit: answers 0 and writes nothing. */
SUWELL_API int ImagetoOfd(const char* srcimage, const char* destofd);

/* Not provided by this kit: answers 0 and writes nothing. */
SUWELL_API int OfdtoImage(const char* srcofd, const char* destimage);

#ifdef __cplusplus
}
#endif

#endif
