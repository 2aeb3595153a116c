#include "jpegheader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// Buffered sequential reader over a file descriptor.
class ByteReader
{
public:
    explicit ByteReader(int fd) : m_fd(fd), m_buffer(16384) {}

    bool Byte(uint8_t* out)
    {
        if (m_pos == m_end && !Fill())
            return false;
        *out = m_buffer[m_pos++];
        return true;
    }

    bool Bytes(uint8_t* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!Byte(out + i))
                return false;
        return true;
    }

    bool Skip(size_t count)
    {
        size_t buffered = m_end - m_pos;
        if (count <= buffered) {
            m_pos += count;
            return true;
        }
        count -= buffered;
        m_pos = m_end;
        return lseek(m_fd, (off_t)count, SEEK_CUR) != (off_t)-1;
    }

private:
    bool Fill()
    {
        ssize_t got;
        do
            got = read(m_fd, m_buffer.data(), m_buffer.size());
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        m_pos = 0;
        m_end = (size_t)got;
        return true;
    }

    int m_fd;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
};

bool IsFrameMarker(uint8_t m)
{
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

int Big16(const uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

bool Walk(ByteReader& in, JpegHeader* header)
{
    uint8_t soi[2];
    if (!in.Bytes(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    bool frameSeen = false;
    for (;;) {
        uint8_t byte;
        if (!in.Byte(&byte) || byte != 0xFF)
            return false;
        uint8_t marker;
        if (!in.Byte(&marker))
            return false;
        while (marker == 0xFF) {
            if (!frameSeen)
                header->fillBytes = true;
            if (!in.Byte(&marker))
                return false;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // standalone markers carry no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00)
            return false;
        uint8_t lengthBytes[2];
        if (!in.Bytes(lengthBytes, 2))
            return false;
        int length = Big16(lengthBytes);
        if (length < 2)
            return false;
        size_t payload = (size_t)length - 2;
        if (marker == 0xDA)
            return frameSeen; // the scan: everything before it has been seen
        if (IsFrameMarker(marker) && !frameSeen) {
            uint8_t sof[6];
            if (payload < 6 || !in.Bytes(sof, 6))
                return false;
            header->frameMarker = marker;
            header->precision = sof[0];
            header->height = Big16(sof + 1);
            header->width = Big16(sof + 3);
            header->components = sof[5];
            frameSeen = true;
            if (!in.Skip(payload - 6))
                return false;
            continue;
        }
        if (marker == 0xE0 && payload >= 14) {
            // JFIF density, read as the JPEG library reads it: every JFIF APP0
            // before the scan counts, the last one wins.
            uint8_t app0[14];
            if (!in.Bytes(app0, 14))
                return false;
            if (app0[0] == 'J' && app0[1] == 'F' && app0[2] == 'I' && app0[3] == 'F' && app0[4] == 0) {
                header->densityUnit = app0[7];
                header->xDensity = Big16(app0 + 8);
                header->yDensity = Big16(app0 + 10);
            }
            if (!in.Skip(payload - 14))
                return false;
            continue;
        }
        if (!in.Skip(payload))
            return false;
    }
}

} // namespace

bool ReadJpegHeader(const std::string& path, JpegHeader* header)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    JpegHeader found;
    ByteReader in(fd);
    bool ok = Walk(in, &found);
    close(fd);
    if (ok && header)
        *header = found;
    return ok && found.width > 0 && found.height > 0;
}

bool EmbeddableJpeg(const JpegHeader& header)
{
    bool frame = header.frameMarker == 0xC0 || header.frameMarker == 0xC1 || header.frameMarker == 0xC2;
    bool components = header.components == 1 || header.components == 3 || header.components == 4;
    return frame && components && header.precision == 8 && !header.fillBytes;
}
