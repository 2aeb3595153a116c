// A thin wrapper of one libharu document: pages from image files, each page
// sized from its image's pixels and resolution, written in one piece.
#pragma once

#include "processturn.h"

#include <hpdf.h>

struct PageSource;

// What MorvHPdf's operations answer (Clean answers 1 when nothing was open).
enum MorvHPdfResult
{
    kHPdfOk = 0,
    kHPdfNoDocument = -1, // no document open, or none could be made
    kHPdfNoPage = -2,
    kHPdfNoImage = -3, // the page is no image that can be embedded
    kHPdfNoPath = -4,
    kHPdfError = -5, // libharu refused: the document is discarded
};

// libharu's error callback, registered with a null user pointer: prints the
// error and records it for the open document, then returns to libharu. Every
// libharu call of MorvHPdf is checked against that record.
void error_handler(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data);

// Page side in points for an image side of pixels at dpi, in exactly these
// steps: single-precision product with the single-precision paper constant,
// then in double precision * 25.4 / dpi / divisor, narrowed to single.
float PdfPageSide(unsigned pixels, float paperConstant, int dpi, double divisor);
float PdfPageWidth(unsigned pixels, int xDpi);
float PdfPageHeight(unsigned pixels, int yDpi);

// One document at a time in the process: a document holds a process-wide
// guard from its first page until it is written or discarded; a document
// begun on another thread waits for it.
class MorvHPdf
{
public:
    MorvHPdf();
    virtual ~MorvHPdf();

    // Begins a new document with its first page; -4 null path, -1 no
    // document, -5 libharu error (document discarded), else DrawImage's result.
    int Save(const char* path, int xDpi, int yDpi);
    // Adds a page to the open document; -4, -1 (none open), -5, or DrawImage's.
    int SaveAdd(const char* path, int xDpi, int yDpi);
    // Writes the document to outPath and discards it: -4, -1, -5 (libharu or
    // write failure: nothing is left at outPath, an earlier file stays), 0.
    // The document goes to a new file beside outPath, renamed into place
    // once it was completely written and flushed.
    int EndSave(const char* outPath);
    // Writes the document into fd, an open, empty file of the caller's, and
    // discards it: -4 (fd < 0), -1, -5 (libharu or write failure), 0. For a
    // scratch file read back at once and deleted: no rename, no flush to the
    // disk (a rename over a file, like a sync, makes the file system write
    // it out).
    int EndSaveInto(int fd);
    // 1 when no document is open, else discards it and answers 0.
    int Clean();
    // Embeds the image (a JPEG as it is, any other readable image from its
    // pixels), sizes the page from it and fills the page with it: -4 null
    // path, -1 no document, -3 image not loaded, -2 no page, -5 libharu error, 0.
    int DrawImage(HPDF_Page page, const char* path, float x, float y, int xDpi, int yDpi);

    // The same for a page already read (ReadPageFile): the page is not read again.
    int Save(const PageSource& page, int xDpi, int yDpi);
    int SaveAdd(const PageSource& page, int xDpi, int yDpi);

    // The same on A4 pages (595.276 x 841.89 points), the image stretched over it.
    int Save(const char* path);
    int SaveAdd(const char* path);
    int DrawImage(HPDF_Page page, const char* path, float x, float y);

private:
    // page null: the path could not be read as a page.
    int Begin(const PageSource* page, int xDpi, int yDpi, bool a4);
    int Add(const PageSource* page, int xDpi, int yDpi, bool a4);
    int Draw(HPDF_Page pdfPage, const PageSource* page, float x, float y, int xDpi, int yDpi, bool a4);
    HPDF_Image LoadImage(const PageSource& page);
    bool AcquireGuard();
    void ReleaseGuard();

    HPDF_Doc m_pdf;
    CTurnHold m_guard;
};
