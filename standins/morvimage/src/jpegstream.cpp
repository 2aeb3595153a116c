/*
 * Finds the end of a JPEG stream that comes without a length and copies the stream out.
 * Walker::Run goes marker by marker from start-of-image to end-of-image, checks each segment
 * length, records the frame size and the restart interval, and hands each scan's entropy-coded
 * data to SkipEntropyData. Every read goes through At and Have, which pull more bytes from
 * SafeReader but never past a bound: 4 MiB until the frame header, then a size derived from the
 * frame, capped at kStreamCap. When no Huffman table segment appears, kStandardDht is spliced in
 * after start-of-image. A failure leaves its reason in why.
 */
#include "jpegstream.h"

#include "saferead.h"

#include <algorithm>

namespace morvimage {

namespace {

// Markers and tables before the first frame header: generous, but bounded.
constexpr uint64_t kHeaderBound = 4u << 20;
// Largest bound a frame header can raise the read limit to: 256 MiB.
constexpr uint64_t kStreamCap = 256u << 20;

// The typical Huffman tables (ITU T.81 Annex K.3) that Motion-JPEG frames
// imply when they carry none, as one DHT segment.
// clang-format off
const uint8_t kStandardDht[] = {
    0xFF, 0xC4, 0x01, 0xA2,
    // DC luminance
    0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // DC chrominance
    0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // AC luminance
    0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D,
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
    // AC chrominance
    0x11, 0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77,
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
    0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
    0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
};
// clang-format on
static_assert(sizeof(kStandardDht) == 2 + 0x01A2, "DHT segment length");

// Stray bytes tolerated before a marker outside the scans (libjpeg skips them
// with a warning; cameras add a few).
constexpr int kMaxStrayBytes = 64;

// Codes 0xC0 to 0xCF except 0xC4, 0xC8 and 0xCC. Run treats 0xC4 as Huffman tables and takes the
// image size from a frame header.
bool IsFrameHeader(uint8_t m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Markers that may stand between the start and the end of an image outside
// its scans: frame headers, tables, restart interval, scans, application and
// comment segments. Anything else means the bytes are not a JPEG stream.
bool IsSegmentMarker(uint8_t m)
{
    return IsFrameHeader(m) || m == 0xC4 || m == 0xCC || (m >= 0xDA && m <= 0xDD) ||
           (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

// Single-use walker over one stream: the read bound and the restart interval it keeps belong to
// that stream.
class Walker
{
public:
    explicit Walker(const void* data) : m_reader(data) {}

    // On success out.bytes holds the stream from its first byte through the end-of-image marker,
    // and out.width and out.height hold the frame size.
    bool Run(JpegStream& out, std::string& why)
    {
        uint8_t a, b;
        if (!At(0, a) || !At(1, b) || a != 0xFF || b != 0xD8)
            return Fail(why, "no start-of-image marker");
        uint64_t pos = 2;
        bool haveTables = false;
        bool haveFrame = false;
        for (;;) {
            // Find the next marker; libjpeg skips a few stray bytes too.
            uint8_t byte;
            // Up to 64 non-0xFF bytes are skipped; the 65th fails the walk.
            for (int stray = 0;; ++stray) {
                if (!At(pos, byte))
                    return Fail(why, m_why);
                if (byte == 0xFF)
                    break;
                if (stray == kMaxStrayBytes)
                    return Fail(why, "stray bytes instead of a marker");
                ++pos;
            }
            uint8_t marker;
            // Repeated 0xFF fill bytes before a marker code are passed over; pos ends on the code.
            do {
                ++pos;
                if (!At(pos, marker))
                    return Fail(why, m_why);
            } while (marker == 0xFF);
            ++pos; // past the marker code
            // End-of-image has no length field; pos is already past it, so the copy below includes
            // it.
            if (marker == 0xD9)
                break;
            if (!IsSegmentMarker(marker))
                return Fail(why, "unexpected marker");
            uint8_t hi, lo;
            if (!At(pos, hi) || !At(pos + 1, lo))
                return Fail(why, m_why);
            // Big-endian and counting its own two bytes: a length of 0x0043 = 67 puts the next
            // segment at pos + 67.
            uint64_t length = (uint64_t(hi) << 8) | lo;
            if (length < 2)
                return Fail(why, "segment length below 2");
            if (marker == 0xC4)
                haveTables = true;
            // The interval is in the two bytes after the length; SkipEntropyData later accepts
            // restart markers only when it is nonzero.
            if (marker == 0xDD) {
                uint8_t r[4];
                for (int i = 0; i < 4; ++i)
                    if (!At(pos + i, r[i]))
                        return Fail(why, m_why);
                m_restartInterval = (r[2] << 8) | r[3];
            }
            // After the length come precision, height, width and component count, as f[2] to f[7].
            if (IsFrameHeader(marker)) {
                uint8_t f[8];
                for (int i = 0; i < 8; ++i)
                    if (!At(pos + i, f[i]))
                        return Fail(why, m_why);
                int height = (f[3] << 8) | f[4];
                int width = (f[5] << 8) | f[6];
                int components = f[7];
                if (width == 0 || height == 0 || components == 0)
                    return Fail(why, "empty frame header");
                if (haveFrame)
                    return Fail(why, "second frame header");
                haveFrame = true;
                out.width = width;
                out.height = height;
                // Entropy-coded data cannot need more than a few bytes a sample.
                uint64_t need = pos + kHeaderBound + uint64_t(width) * height * components * 8;
                m_bound = std::min(need, kStreamCap);
            }
            // The whole segment must be readable within the bound before it is skipped.
            if (!Have(pos + length))
                return Fail(why, m_why);
            pos += length;
            // pos now stands after the scan header, where the entropy-coded data starts.
            // SkipEntropyData leaves pos on the next marker's 0xFF, so the search above finds it
            // with no stray bytes.
            if (marker == 0xDA) {
                if (!haveFrame)
                    return Fail(why, "scan before frame header");
                if (!SkipEntropyData(pos))
                    return Fail(why, m_why);
            }
        }
        // The reader has already read at least pos bytes, because every step above was read
        // through At or Have.
        const std::vector<uint8_t>& src = m_reader.Bytes();
        out.bytes.clear();
        if (!haveFrame)
            return Fail(why, "no frame header");
        // Tables present: the stream is copied as it is.
        if (haveTables) {
            out.bytes.assign(src.begin(), src.begin() + pos);
        } else {
            // Without tables, kStandardDht goes in right after the two start-of-image bytes, so
            // the output is 420 bytes longer than the input stream.
            out.bytes.reserve(pos + sizeof(kStandardDht));
            out.bytes.insert(out.bytes.end(), src.begin(), src.begin() + 2);
            out.bytes.insert(out.bytes.end(), kStandardDht, kStandardDht + sizeof(kStandardDht));
            out.bytes.insert(out.bytes.end(), src.begin() + 2, src.begin() + pos);
            out.tablesInserted = true;
        }
        return true;
    }

private:
    // Leaves pos on the 0xFF of the marker that ends the scan. Restart markers
    // must be announced and come in their order.
    bool SkipEntropyData(uint64_t& pos)
    {
        // Restart numbering starts at 0 again in each scan.
        int nextRestart = 0;
        for (;;) {
            uint8_t byte;
            if (!At(pos, byte))
                return false;
            if (byte != 0xFF) {
                ++pos;
                continue;
            }
            uint8_t next;
            if (!At(pos + 1, next))
                return false;
            // Restart markers must follow 0 to 7 and then wrap, so the marker after RST7 must be
            // RST0; with no interval set, none is allowed. 0xFF 0x00 is a stuffed data byte. After
            // 0xFF 0xFF the walk moves on by one so the second 0xFF is tested again. Any other
            // marker ends the scan.
            if (next >= 0xD0 && next <= 0xD7) {
                if (m_restartInterval == 0 || next - 0xD0 != nextRestart) {
                    m_why = "restart marker out of place";
                    return false;
                }
                nextRestart = (nextRestart + 1) % 8;
                pos += 2;
            } else if (next == 0x00)
                pos += 2;
            else if (next == 0xFF)
                pos += 1;
            else
                return true;
        }
    }

    // The bound is checked before reading, so no byte past it is ever requested. A Fill that
    // returns fewer than count bytes means the data ended first.
    bool Have(uint64_t count)
    {
        if (count > m_bound) {
            m_why = "no end-of-image marker within the bound";
            return false;
        }
        if (m_reader.Fill(count) < count) {
            m_why = "stream ends without end-of-image marker";
            return false;
        }
        return true;
    }

    // Bytes already read are used as they are; Have is called only for an index past them, asking
    // for index + 1 bytes.
    bool At(uint64_t index, uint8_t& value)
    {
        if (index >= m_reader.Bytes().size() && !Have(index + 1))
            return false;
        value = m_reader.Bytes()[index];
        return true;
    }

    static bool Fail(std::string& why, const std::string& reason)
    {
        why = reason;
        return false;
    }

    SafeReader m_reader;
    // Raised once, when the frame header gives the image size.
    uint64_t m_bound = kHeaderBound;
    // Set by a restart-interval segment; 0 makes every restart marker a failure.
    int m_restartInterval = 0;
    // Reason reported for a failed read; Have and SkipEntropyData replace it with a more specific
    // one.
    std::string m_why = "unreadable stream";
};

} // namespace

// Null data is refused at once. Each call uses a new Walker, so no bound or restart state carries
// over between streams.
bool ExtractJpegStream(const void* data, JpegStream& out, std::string& why)
{
    if (!data) {
        why = "no data";
        return false;
    }
    Walker walker(data);
    return walker.Run(out, why);
}

} // namespace morvimage
