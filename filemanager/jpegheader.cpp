/*
 * Walks a JPEG stream segment by segment to pull out its frame header and JFIF density, and to
 * judge whether it can be embedded as it is. It can also rebuild the stream with standard tables
 * wherever a scan uses tables no segment defined. Walker keeps one position in the buffer: Run
 * reads markers through NextMarker, records table segments through Tables, checks each scan's
 * table selectors through Scan and Use, and skips entropy data through EntropyData, filling one
 * JpegStream. WalkJpeg runs it and checks the size, EmbeddableJpeg and StandsAlone judge the
 * result, and EmbeddedJpeg copies the stream with the missing tables inserted before the first
 * scan.
 */
#include "jpegheader.h"

#include <cstring>

namespace {

bool IsFrameMarker(uint8_t m)
{
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

int Big16(const uint8_t* p)
{
    // Segment lengths and frame sizes are big-endian, e.g. bytes 0x01 0x2C give 300.
    return (p[0] << 8) | p[1];
}

const uint8_t kSos = 0xDA;
const uint8_t kDht = 0xC4;
const uint8_t kEoi = 0xD9;

// The standard tables: 16 code counts by length, then the symbols.
struct StandardTable
{
    // High nibble the class (0 DC, 1 AC), low nibble the id.
    uint8_t slot; // class << 4 | id, as a table segment names it
    uint8_t counts[16];
    const uint8_t* symbols;
    size_t symbolCount;
};

// One table a line.
// clang-format off
const uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLuminance[162] = {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChrominance[162] = {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
// clang-format on

// Indexed by the missing-table bit: DC0, DC1, AC0, AC1.
const StandardTable kStandardTables[4] = {
    {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcSymbols, sizeof kDcSymbols},
    {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcSymbols, sizeof kDcSymbols},
    {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kAcLuminance, sizeof kAcLuminance},
    {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kAcChrominance, sizeof kAcChrominance},
};

class Walker
{
public:
    Walker(const uint8_t* data, size_t size, JpegStream* out) : m_data(data), m_size(size), m_out(out) {}

    // False when no frame header precedes the first scan.
    bool Run()
    {
        // Requires the start-of-image marker at offset 0.
        if (m_size < 2 || m_data[0] != 0xFF || m_data[1] != 0xD8)
            return false;
        m_pos = 2;
        for (;;) {
            uint8_t marker;
            size_t at;
            // Running out of markers or data is no failure once a frame header was seen: the
            // header is kept, but whole stays false, since only EOI sets it.
            if (!NextMarker(&marker, &at))
                return m_frameSeen;
            if (marker == kEoi) {
                // end lies just past EOI, so any bytes after it are left out of what EmbeddedJpeg
                // builds.
                m_out->whole = m_frameSeen && m_scans > 0;
                m_out->end = m_pos;
                return m_frameSeen;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue; // standalone markers carry no length
            // A second start-of-image, a bare 0x00 marker, or no room for a length ends the walk.
            if (marker == 0xD8 || marker == 0x00 || m_pos + 2 > m_size)
                return m_frameSeen;
            const size_t length = (size_t)Big16(m_data + m_pos);
            // The length counts its own two bytes, so a value below 2 cannot be valid.
            if (length < 2 || m_pos + length > m_size)
                return m_frameSeen;
            const uint8_t* payload = m_data + m_pos + 2;
            const size_t payloadSize = length - 2;
            m_pos += length;
            // A scan before any frame header fails the walk. firstScan is the scan marker's 0xFF,
            // where EmbeddedJpeg inserts tables.
            if (marker == kSos) {
                if (!m_frameSeen)
                    return false;
                if (m_scans == 0)
                    m_out->firstScan = at;
                // A malformed scan still returns true because the frame is known; whole stays
                // false.
                if (!Scan(payload, payloadSize) || !EntropyData())
                    return true;
                ++m_scans;
                continue;
            }
            // Only the first frame header counts; its payload holds precision, height, width and
            // component count, in that order.
            if (IsFrameMarker(marker) && !m_frameSeen) {
                if (payloadSize < 6)
                    return false;
                JpegHeader& h = m_out->header;
                h.frameMarker = marker;
                h.precision = payload[0];
                h.height = Big16(payload + 1);
                h.width = Big16(payload + 3);
                h.components = payload[5];
                m_frameSeen = true;
            } else if (marker == kDht) {
                // A malformed table segment stops the walk; tables read before it stay counted.
                if (!Tables(payload, payloadSize))
                    return m_frameSeen;
            } else if (marker == 0xE0 && m_scans == 0 && payloadSize >= 14 &&
                       memcmp(payload, "JFIF", 5) == 0) {
                // JFIF density, read as the JPEG library reads it: every JFIF
                // APP0 before the scan counts, the last one wins.
                m_out->header.densityUnit = payload[7];
                m_out->header.xDensity = Big16(payload + 8);
                m_out->header.yDensity = Big16(payload + 10);
            }
        }
    }

private:
    // The next marker at m_pos; fill bytes before it are skipped (and noted
    // before the frame). at is where its 0xFF begins.
    bool NextMarker(uint8_t* marker, size_t* at)
    {
        if (m_pos >= m_size || m_data[m_pos] != 0xFF)
            return false;
        *at = m_pos;
        // Extra 0xFF bytes before a marker are fill; any before the frame set fillBytes, which
        // EmbeddableJpeg refuses. at is then moved to the last 0xFF so it marks the marker itself.
        while (m_pos < m_size && m_data[m_pos] == 0xFF)
            ++m_pos;
        if (m_pos - *at > 1 && !m_frameSeen)
            m_out->header.fillBytes = true;
        if (m_pos >= m_size)
            return false;
        *at = m_pos - 1;
        *marker = m_data[m_pos++];
        return true;
    }

    bool Tables(const uint8_t* p, size_t size)
    {
        while (size > 0) {
            // Each table is a slot byte, 16 counts, then as many symbols as the counts add up to;
            // counts summing to 12 need 29 bytes.
            if (size < 17)
                return false;
            const uint8_t slot = p[0];
            size_t symbols = 0;
            for (int i = 1; i <= 16; ++i)
                symbols += p[i];
            if (size < 17 + symbols || (slot >> 4) > 1 || (slot & 0x0F) > 3)
                return false;
            // e.g. slot 0x11 (AC, id 1) sets bit 1*4+1 = 5.
            m_defined |= 1u << (((slot >> 4) * 4) + (slot & 0x0F));
            p += 17 + symbols;
            size -= 17 + symbols;
        }
        return true;
    }

    // Notes the tables the scan decodes with that no segment defined yet.
    bool Scan(const uint8_t* p, size_t size)
    {
        if (size < 1)
            return false;
        const size_t count = p[0];
        // The header is a component count, two bytes per component (selector, then table ids),
        // then three bytes; three components need 10 bytes.
        if (size < 1 + 2 * count + 3 || count == 0)
            return false;
        const uint8_t ss = p[1 + 2 * count];
        const uint8_t ah = p[2 + 2 * count] >> 4;
        const bool progressive = m_out->header.frameMarker == 0xC2;
        // In a progressive frame, a first DC scan (Ss 0, Ah 0) uses DC tables, a DC refinement
        // uses none, and a scan with Ss above 0 uses only AC tables. Other frames use both.
        const bool dc = !progressive || (ss == 0 && ah == 0);
        const bool ac = !progressive || ss > 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t tables = p[2 + 2 * i];
            if (dc)
                Use(0, tables >> 4);
            if (ac)
                Use(1, tables & 0x0F);
        }
        return true;
    }

    void Use(int tableClass, int id)
    {
        if (id > 3) {
            m_out->unknownTables = true;
            return;
        }
        // Only a segment before this scan counts; a table segment that comes later does not clear
        // a miss already noted.
        if (m_defined & (1u << (tableClass * 4 + id)))
            return;
        // Only ids 0 and 1 have standard tables. The bit class*2+id follows the kStandardTables
        // order, e.g. AC id 1 gives bit 3.
        if (id > 1)
            m_out->unknownTables = true;
        else
            m_out->missingTables |= 1u << (tableClass * 2 + id);
    }

    // Moves past the entropy-coded data of a scan to the marker that ends
    // it; false when there is none or no data before it.
    bool EntropyData()
    {
        const size_t start = m_pos;
        size_t data = 0;
        while (m_pos + 1 < m_size) {
            // Entropy data is mostly free of 0xFF: jump to the next one.
            const void* ff = memchr(m_data + m_pos, 0xFF, m_size - m_pos - 1);
            const size_t at = ff ? (size_t)(static_cast<const uint8_t*>(ff) - m_data) : m_size - 1;
            data += at - m_pos;
            m_pos = at;
            if (!ff)
                break;
            const uint8_t next = m_data[m_pos + 1];
            // 0xFF 0x00 is a stuffed data byte, counted as one; restart markers are passed over;
            // 0xFF 0xFF is fill, so the walk moves one byte and looks again.
            if (next == 0x00) {
                m_pos += 2;
                ++data;
            } else if (next >= 0xD0 && next <= 0xD7) {
                m_pos += 2;
            } else if (next == 0xFF) {
                ++m_pos;
            } else {
                // Any other marker ends the scan with m_pos on its 0xFF, where NextMarker reads it
                // next.
                return data > 0;
            }
        }
        // With no ending marker, the position is restored and the caller ends the walk.
        m_pos = start;
        return false;
    }

    const uint8_t* m_data;
    size_t m_size;
    JpegStream* m_out;
    size_t m_pos = 0;
    bool m_frameSeen = false;
    int m_scans = 0;
    unsigned m_defined = 0; // bit class * 4 + id
};

} // namespace

bool WalkJpeg(const uint8_t* data, size_t size, JpegStream* stream)
{
    JpegStream found;
    Walker walker(data, size, &found);
    // A zero width or height is refused, and any refusal clears whole, so StandsAlone is then
    // false. stream may be null when only the check is wanted.
    const bool ok = walker.Run() && found.header.width > 0 && found.header.height > 0;
    if (!ok)
        found.whole = false;
    if (stream)
        *stream = found;
    return ok;
}

bool EmbeddableJpeg(const JpegHeader& header)
{
    bool frame = header.frameMarker == 0xC0 || header.frameMarker == 0xC1 || header.frameMarker == 0xC2;
    bool components = header.components == 1 || header.components == 3 || header.components == 4;
    return frame && components && header.precision == 8 && !header.fillBytes;
}

bool StandsAlone(const JpegStream& stream)
{
    return stream.whole && !stream.unknownTables && EmbeddableJpeg(stream.header);
}

std::vector<uint8_t> EmbeddedJpeg(const uint8_t* data, const JpegStream& stream)
{
    std::vector<uint8_t> out;
    // With no table missing, the stream is copied unchanged up to and including EOI.
    if (stream.missingTables == 0) {
        out.assign(data, data + stream.end);
        return out;
    }
    // One DHT segment carries every missing table; its two length bytes are filled in after the
    // tables are appended.
    std::vector<uint8_t> segment = {0xFF, kDht, 0, 0};
    for (unsigned bit = 0; bit < 4; ++bit) {
        if (!(stream.missingTables & (1u << bit)))
            continue;
        const StandardTable& table = kStandardTables[bit];
        segment.push_back(table.slot);
        segment.insert(segment.end(), table.counts, table.counts + 16);
        segment.insert(segment.end(), table.symbols, table.symbols + table.symbolCount);
    }
    // The length counts everything after the two marker bytes: with only DC0 missing the segment
    // is 4 + 1 + 16 + 12 = 33 bytes, so the length is 31.
    const size_t length = segment.size() - 2;
    segment[2] = (uint8_t)(length >> 8);
    segment[3] = (uint8_t)(length & 0xFF);
    out.reserve(stream.end + segment.size());
    // The segment goes right before the first scan marker, after every header segment.
    out.assign(data, data + stream.firstScan);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), data + stream.firstScan, data + stream.end);
    return out;
}
