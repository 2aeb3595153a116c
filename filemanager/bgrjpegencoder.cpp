/*
 * Compresses a caller's grey, BGR or BGRA rows into a JPEG stream written to a file descriptor
 * through libjpeg. Write checks the arguments, points a destination manager at the object's 256
 * KiB block and calls Encode, which feeds libjpeg one scanline at a time. The destination
 * callbacks flush the block to the descriptor each time libjpeg fills it and once more at the end.
 * The first failed write is kept in the destination and stops the row loop. libjpeg's own errors
 * leave Encode by longjmp and return as a formatted message.
 */
#include "bgrjpegencoder.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <unistd.h>

namespace {

// libjpeg fills this many bytes of m_block before EmptyDestination passes them to the descriptor.
constexpr size_t kBlockBytes = 256 * 1024;

// libjpeg reports failures through error_exit, which must not return: it jumps
// back to Encode. Nothing with a destructor lives between the two.
struct Failure
{
    // This is the first member, so the jpeg_error_mgr pointer that libjpeg holds can be cast back
    // to the whole Failure in Fail.
    jpeg_error_mgr manager;
    jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump because Encode destroys the compression object as soon
// as it lands.
void Fail(j_common_ptr info)
{
    Failure* failure = reinterpret_cast<Failure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    longjmp(failure->escape, 1);
}

struct FdDestination
{
    // This is the first member, for the same cast back from info->dest as in Failure.
    jpeg_destination_mgr manager;
    int fd;
    unsigned char* block;
    size_t size;
    int error; // errno of the first failed write, else 0
};

bool WriteAll(FdDestination* dest, const unsigned char* bytes, size_t count)
{
    // Loops because write may take fewer bytes than asked. Once an error is set, every later call
    // writes nothing and returns false.
    while (count > 0 && dest->error == 0) {
        ssize_t n = write(dest->fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it counts as EIO.
        if (n <= 0) {
            dest->error = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        count -= size_t(n);
    }
    return dest->error == 0;
}

void StartDestination(j_compress_ptr info)
{
    FdDestination* dest = reinterpret_cast<FdDestination*>(info->dest);
    // Also runs after each flush, when the whole block is free again.
    dest->manager.next_output_byte = dest->block;
    dest->manager.free_in_buffer = dest->size;
}

boolean EmptyDestination(j_compress_ptr info)
{
    FdDestination* dest = reinterpret_cast<FdDestination*>(info->dest);
    // A failed write stops counting: the rest of the stream is dropped and the
    // caller learns of it from dest->error.
    WriteAll(dest, dest->block, dest->size);
    StartDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    FdDestination* dest = reinterpret_cast<FdDestination*>(info->dest);
    // Writes only the filled part: the block size minus what libjpeg left free.
    WriteAll(dest, dest->block, dest->size - dest->manager.free_in_buffer);
}

J_COLOR_SPACE ColourSpaceOf(int bytesPerPixel)
{
    // Any count other than 1 or 3 is taken as four bytes; Write lets through only 1, 3 or 4.
    return bytesPerPixel == 1 ? JCS_GRAYSCALE : bytesPerPixel == 3 ? JCS_EXT_BGR : JCS_EXT_BGRA;
}

// Plain C data only from here to the end of the compression (see Failure).
bool Encode(FdDestination* dest, const unsigned char* pixels, int width, int height, int stride,
            int bytesPerPixel, const CBgrJpegEncoder::Settings& settings, char* message)
{
    jpeg_compress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = &Fail;
    failure.message[0] = '\0';
    // Reached a second time only from Fail: the compression is torn down and the message copied
    // for Write.
    if (setjmp(failure.escape) != 0) {
        jpeg_destroy_compress(&info);
        snprintf(message, JMSG_LENGTH_MAX, "%s", failure.message);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &dest->manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = bytesPerPixel;
    info.in_color_space = ColourSpaceOf(bytesPerPixel);
    jpeg_set_defaults(&info);
    // As Qt's JPEG writer: dots per inch rounded from its dots per metre.
    info.density_unit = 1;
    info.X_density = UINT16(settings.xDpi);
    info.Y_density = UINT16(settings.yDpi);
    // TRUE forces baseline quantization tables, which keep a low quality within the 8-bit range.
    jpeg_set_quality(&info, settings.quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Stops at the first failed flush, since the rest of the stream would be dropped anyway.
    while (info.next_scanline < info.image_height && dest->error == 0) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * size_t(stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // jpeg_finish_compress is skipped after a failed write, because it would flush again through
    // TermDestination.
    if (dest->error != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool CBgrJpegEncoder::Supports(int bytesPerPixel)
{
    return bytesPerPixel == 1 || bytesPerPixel == 3 || bytesPerPixel == 4;
}

bool CBgrJpegEncoder::Write(int fd, const void* pixels, int width, int height, int stride, int bytesPerPixel,
                            const Settings& settings, std::string* error)
{
    // The stride is compared in 64 bits because width * bytesPerPixel could overflow int. Example:
    // width 2592 at 3 bytes needs a stride of at least 7776.
    if (!Supports(bytesPerPixel) || pixels == nullptr || width < 1 || height < 1 ||
        int64_t(stride) < int64_t(width) * bytesPerPixel || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION) {
        *error = "pixels the encoder cannot take";
        return false;
    }
    // resize to the same size keeps the memory, so later Writes on this object allocate nothing.
    m_block.resize(kBlockBytes);
    FdDestination dest;
    dest.manager.init_destination = &StartDestination;
    dest.manager.empty_output_buffer = &EmptyDestination;
    dest.manager.term_destination = &TermDestination;
    dest.fd = fd;
    dest.block = m_block.data();
    dest.size = m_block.size();
    dest.error = 0;
    char message[JMSG_LENGTH_MAX] = "";
    const bool encoded = Encode(&dest, static_cast<const unsigned char*>(pixels), width, height, stride,
                                bytesPerPixel, settings, message);
    // A descriptor error is reported first, even when Encode also failed.
    if (dest.error != 0) {
        *error = strerror(dest.error);
        return false;
    }
    if (!encoded) {
        *error = message;
        return false;
    }
    return true;
}
