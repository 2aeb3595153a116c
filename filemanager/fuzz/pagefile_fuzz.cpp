// The writers' reader of a page file: the file read without blocking, what
// the page is (a whole JPEG stream to embed as it is, or the pixels of any
// other image that decodes whole), and the page put into a PDF document from
// what was read. The input is a regular file, as an imported page is.
#include <QImageReader>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzinput.h"
#include "morvhpdf.h"
#include "pagesource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::MemoryFile file(data, size);
    if (!file.Ok())
        return 0;
    // A picture large by its own header needs that memory whatever reads it:
    // the search is for faults, not for pictures of a billion pixels.
    const QSize declared = QImageReader(QString::fromUtf8(file.Path())).size();
    if (declared.isValid() && static_cast<qint64>(declared.width()) * declared.height() > (1 << 24))
        return 0;
    PageSource page;
    if (ReadPageFile(file.Path(), &page) != 0)
        return 0;
    // A page that was read can be sized, and holds what it says it holds.
    if (page.width <= 0 || page.height <= 0 || page.xDpi <= 0 || page.yDpi <= 0)
        abort();
    if (page.jpeg ? page.data.empty() && page.file.empty()
                  : page.data.size() != static_cast<size_t>(page.width) * page.height * (page.grey ? 1 : 3))
        abort();
    MorvHPdf pdf;
    pdf.Save(page, page.xDpi, page.yDpi);
    pdf.Clean();
    return 0;
}
