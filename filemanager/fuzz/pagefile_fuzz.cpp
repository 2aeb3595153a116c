// The writers' reader of a page file: what the page is (a JPEG to embed as it
// is, or another picture to embed from its pixels), and the page put into a
// PDF document from it. The input is a regular file, as an imported page is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QImageReader>
#include <QSize>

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
    if (ReadPageSource(file.Path(), &page) != 0)
        return 0;
    if (page.width <= 0 || page.height <= 0 || page.xDpi <= 0 || page.yDpi <= 0)
        abort(); // a page read is a page that can be sized
    MorvHPdf pdf;
    pdf.Save(file.Path(), page.xDpi, page.yDpi);
    pdf.Clean();
    return 0;
}
