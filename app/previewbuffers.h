// Pixel memory for the preview's decoded pictures, used over and over: a
// picture's buffer comes back here when the last copy of the picture is gone
// (the painter may still hold one while the next frame is decoded), so a
// stream of frames of one size allocates nothing after its first frames.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <mutex>
#include <vector>

class PreviewBuffers : public std::enable_shared_from_this<PreviewBuffers>
{
public:
    // Shared, so that a picture that outlives its owner still has somewhere
    // to return to.
    static std::shared_ptr<PreviewBuffers> Create();

    // A Format_RGB32 picture of the size, whose pixels are free for the
    // caller to write; null when there is no memory.
    QImage Take(const QSize& size);

    // Buffers waiting to be taken again (for tests).
    size_t FreeCount();

private:
    PreviewBuffers() = default;
    struct Loan;
    static void Return(void* loan);

    // Enough for the picture being painted, the one held for the next paint
    // and the one being decoded.
    static constexpr size_t kKeep = 3;
    std::mutex m_lock;
    size_t m_bytes = 0; // the size of every free buffer
    std::vector<std::unique_ptr<uchar[]>> m_free;
};
