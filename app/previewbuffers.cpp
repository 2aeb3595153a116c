/*
 * Lends pixel memory for Format_RGB32 pictures from a small free list. Take reuses a free buffer
 * when its byte size matches and allocates otherwise. A Loan rides along as the QImage's cleanup
 * data, and Return gets it back when the image's last copy goes. Each Loan holds a shared pointer
 * to the pool, so the pool lives as long as any picture lent from it.
 */
#include "previewbuffers.h"

#include <new>

struct PreviewBuffers::Loan
{
    std::shared_ptr<PreviewBuffers> home;
    std::unique_ptr<uchar[]> pixels;
    size_t bytes;
};

std::shared_ptr<PreviewBuffers> PreviewBuffers::Create()
{
    return std::shared_ptr<PreviewBuffers>(new PreviewBuffers());
}

QImage PreviewBuffers::Take(const QSize& size)
{
    if (size.isEmpty())
        return QImage();
    const int bytesPerLine = size.width() * 4;
    // Four bytes a pixel with no row padding; a 640x480 picture needs 2560 bytes a line and
    // 1228800 in all.
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(size.height());
    std::unique_ptr<uchar[]> pixels;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (bytes == m_bytes && !m_free.empty()) {
            pixels = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!pixels)
        pixels.reset(new (std::nothrow) uchar[bytes]);
    // The Loan's shared pointer keeps the pool alive after its owner lets go.
    std::unique_ptr<Loan> loan(new (std::nothrow) Loan{shared_from_this(), std::move(pixels), bytes});
    if (!loan || !loan->pixels)
        return QImage();
    uchar* data = loan->pixels.get();
    QImage image(data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
                 &PreviewBuffers::Return, loan.get());
    if (image.isNull())
        return QImage(); // the loan gives the memory back as it goes
    loan.release();      // the image's last copy returns it
    return image;
}

void PreviewBuffers::Return(void* info)
{
    std::unique_ptr<Loan> loan(static_cast<Loan*>(info));
    PreviewBuffers& home = *loan->home;
    std::lock_guard<std::mutex> hold(home.m_lock);
    if (loan->bytes != home.m_bytes) {
        // Frames of another size now: the buffers of the old one go.
        home.m_free.clear();
        home.m_bytes = loan->bytes;
    }
    // Past kKeep the buffer is not kept, and it is freed with the Loan.
    if (home.m_free.size() < kKeep)
        home.m_free.push_back(std::move(loan->pixels));
}

size_t PreviewBuffers::FreeCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_free.size();
}
