#include "previewdecoder.h"

#include <setjmp.h>
#include <stdio.h>
// clang-format off: jpeglib.h needs stdio.h first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <algorithm>
#include <new>

#include "latestframe.h"
#include "previewgeometry.h"

struct PreviewDecoder::Session
{
    struct ErrorHook
    {
        jpeg_error_mgr manager;
        jmp_buf escape;
        bool damaged; // a warning other than stray bytes before a marker
    };
    jpeg_decompress_struct info;
    ErrorHook hook;
    bool created = false;

    Session();
    ~Session();

    // Each step is a jump target of the decoder's errors, so each holds no
    // memory of its own (nothing to skip the freeing of); all answer false
    // when the decoder gave up, with the decompressor ready for the next frame.
    bool ReadHeader(const void* data, int size);
    bool ChooseScale(int targetW, int targetH);
    bool DecodeRows(unsigned char* pixels, int bytesPerLine, int targetW, int targetH, unsigned char* band,
                    const int* columns);

    static void Fail(j_common_ptr common);
    static void Note(j_common_ptr common, int level);
    static void Quiet(j_common_ptr) {}
};

namespace {
// Where a decoded picture of `from` pixels is sampled for pixel i of `to`:
// the nearest pixel to its centre, as the painter's unsmoothed scaling does.
inline int NearestSource(int i, int to, int from)
{
    return static_cast<int>((2LL * i + 1) * from / (2LL * to));
}

constexpr int kMaxRowsAtOnce = 16;

// Rows asked of the decoder at a time: what it hands out in one go, as far as
// the row table holds.
int RowsAtOnce(const jpeg_decompress_struct& info)
{
    return std::min(std::max(1, info.rec_outbuf_height), kMaxRowsAtOnce);
}

// One row of the picture from one decoded row. Four pixels a step: the loads
// of a step do not wait on each other's stores, which measured 40 % faster
// than one pixel a step (0.12 against 0.21 ms a 677x508 picture).
inline void SampleRow(const quint32* from, const int* columns, quint32* to, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const quint32 a = from[columns[x]], b = from[columns[x + 1]];
        const quint32 c = from[columns[x + 2]], d = from[columns[x + 3]];
        to[x] = a;
        to[x + 1] = b;
        to[x + 2] = c;
        to[x + 3] = d;
    }
    for (; x < width; ++x)
        to[x] = from[columns[x]];
}
} // namespace

void PreviewDecoder::Session::Fail(j_common_ptr common)
{
    longjmp(reinterpret_cast<ErrorHook*>(common->err)->escape, 1);
}

void PreviewDecoder::Session::Note(j_common_ptr common, int level)
{
    ErrorHook* hook = reinterpret_cast<ErrorHook*>(common->err);
    // Stray bytes before a marker, which some cameras write, still leave a
    // whole picture; a cut-short or corrupt stream does not.
    if (level < 0 && hook->manager.msg_code != JWRN_EXTRANEOUS_DATA)
        hook->damaged = true;
}

PreviewDecoder::Session::Session()
{
    info.err = jpeg_std_error(&hook.manager);
    hook.manager.error_exit = &Session::Fail;
    hook.manager.emit_message = &Session::Note;
    hook.manager.output_message = &Session::Quiet;
    if (setjmp(hook.escape) == 0) {
        jpeg_create_decompress(&info);
        created = true;
    }
}

PreviewDecoder::Session::~Session()
{
    if (created)
        jpeg_destroy_decompress(&info);
}

bool PreviewDecoder::Session::ReadHeader(const void* data, int size)
{
    if (setjmp(hook.escape) != 0) {
        jpeg_abort_decompress(&info);
        return false;
    }
    hook.damaged = false;
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width > 0 && info.image_height > 0)
        return true;
    jpeg_abort_decompress(&info);
    return false;
}

bool PreviewDecoder::Session::ChooseScale(int targetW, int targetH)
{
    if (setjmp(hook.escape) != 0) {
        jpeg_abort_decompress(&info);
        return false;
    }
    // The decoder reduces by 1/2, 1/4 or 1/8 as it decodes, nearly for free:
    // the largest of those still no smaller than the picture, and sampling
    // covers the rest of the way. (Its other factors, 3/8 to 7/8, have no
    // vectorised inverse transform and decode slower than 1/2.)
    const long long width = info.image_width, height = info.image_height;
    int denom = 1;
    while (denom < 8 && (width + 2 * denom - 1) / (2 * denom) >= targetW &&
           (height + 2 * denom - 1) / (2 * denom) >= targetH)
        denom *= 2;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denom);
    info.out_color_space = JCS_EXT_BGRX; // Format_RGB32 in memory
    // A preview is redrawn many times a second: the fast inverse DCT and
    // chroma upsampling are invisible there, and photographs decode the kept
    // frame on their own at full quality.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&info);
    return true;
}

bool PreviewDecoder::Session::DecodeRows(unsigned char* pixels, int bytesPerLine, int targetW, int targetH,
                                         unsigned char* band, const int* columns)
{
    if (setjmp(hook.escape) != 0) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const int decodedH = static_cast<int>(info.output_height);
    const int batch = RowsAtOnce(info);
    JSAMPROW rows[kMaxRowsAtOnce];
    if (band == nullptr) { // decoded at the picture's own size
        while (info.output_scanline < info.output_height) {
            const int first = static_cast<int>(info.output_scanline);
            const int count = std::min(batch, decodedH - first);
            for (int i = 0; i < count; ++i)
                rows[i] = pixels + static_cast<size_t>(first + i) * bytesPerLine;
            jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count));
        }
    } else {
        const size_t rowBytes = static_cast<size_t>(info.output_width) * 4;
        for (int i = 0; i < batch; ++i)
            rows[i] = band + rowBytes * static_cast<size_t>(i);
        int y = 0; // the next row of the picture
        while (info.output_scanline < info.output_height) {
            const int first = static_cast<int>(info.output_scanline);
            const int got =
                static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(batch)));
            for (; y < targetH; ++y) {
                const int source = NearestSource(y, targetH, decodedH);
                if (source >= first + got)
                    break;
                const quint32* from = reinterpret_cast<const quint32*>(rows[source - first]);
                quint32* to = reinterpret_cast<quint32*>(pixels + static_cast<size_t>(y) * bytesPerLine);
                SampleRow(from, columns, to, targetW);
            }
        }
    }
    // Reads on to the end marker, so that a frame cut short below its last
    // row is caught too.
    jpeg_finish_decompress(&info);
    return !hook.damaged;
}

PreviewDecoder::PreviewDecoder() : m_session(new (std::nothrow) Session) {}

PreviewDecoder::~PreviewDecoder() = default;

QImage PreviewDecoder::Decode(const void* data, int size, const PreviewView& view, QSize* full)
{
    if (!m_session || !m_session->created)
        m_session.reset(new (std::nothrow) Session); // the last attempt had no memory
    if (!m_session || !m_session->created || data == nullptr || size <= 0)
        return QImage();
    Session& session = *m_session;
    if (!session.ReadHeader(data, size))
        return QImage();
    const int width = static_cast<int>(session.info.image_width);
    const int height = static_cast<int>(session.info.image_height);
    *full = QSize(width, height);
    const QSize target = PreviewDecodeSize(width, height, view.rotation, view.areaWidth, view.areaHeight);
    QImage picture = m_buffers->Take(target);
    if (picture.isNull()) {
        jpeg_abort_decompress(&session.info);
        return QImage();
    }
    if (!session.ChooseScale(target.width(), target.height()))
        return QImage();
    const int decodedW = static_cast<int>(session.info.output_width);
    const int decodedH = static_cast<int>(session.info.output_height);
    unsigned char* band = nullptr;
    if (decodedW != target.width() || decodedH != target.height()) {
        const int rows = RowsAtOnce(session.info);
        try {
            m_band.resize(static_cast<size_t>(decodedW) * 4 * static_cast<size_t>(rows));
            m_columns.resize(static_cast<size_t>(target.width()));
        } catch (const std::bad_alloc&) {
            jpeg_abort_decompress(&session.info);
            return QImage();
        }
        for (int x = 0; x < target.width(); ++x)
            m_columns[static_cast<size_t>(x)] = NearestSource(x, target.width(), decodedW);
        band = m_band.data();
    }
    if (!session.DecodeRows(picture.bits(), picture.bytesPerLine(), target.width(), target.height(), band,
                            m_columns.data()))
        return QImage();
    return picture;
}
