/*
 * Implements the frame hand-off. Accept decodes outside the spin lock, then under it sizes the
 * buffer and stores the bytes and the picture; TakeForPaint and CopyFrame read under the same
 * lock. m_pendingFrames is set to 1 by a kept frame and lowered by a paint. A frame kept while one
 * waits is counted as replaced.
 */
#include "latestframe.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string.h>

#include "spinlock.h"

LatestFrame::Handed LatestFrame::Accept(const void* data, int size, int width, int height)
{
    PreviewView view;
    {
        solvane::SpinLockGuard hold(m_lock);
        // The view is copied so the decode uses the one the painter last handed in without holding
        // the spin lock.
        view = m_view;
    }
    // Decoding is the check that the frame is a picture, and it is done once, at
    // draw scale, before the lock: the painter and a photograph never wait on it.
    QSize full;
    QImage picture;
    {
        std::lock_guard<std::mutex> decoding(m_decodeLock);
        picture = m_decoder.Decode(data, size, view, &full);
    }

    solvane::SpinLockGuard hold(m_lock);
    const size_t frameSize = static_cast<size_t>(size);
    // The multiplication is in size_t so that width times height cannot overflow int.
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t wanted = m_bufferSize;
    if (!m_buffer) {
        m_frameWidth = m_bufWidth = width;
        m_frameHeight = m_bufHeight = height;
        // The first frame sizes the buffer at 3 bytes a pixel: 1920x1080 wants 6,220,800 bytes.
        wanted = area * 3;
    } else if (width != m_frameWidth || height != m_frameHeight) {
        m_frameWidth = width;
        m_frameHeight = height;
        // The buffer grows only past the largest area it was sized for. After 1920x1080, a
        // 1280x720 frame reallocates nothing.
        if (area > static_cast<size_t>(m_bufWidth) * static_cast<size_t>(m_bufHeight)) {
            m_bufWidth = std::max(m_bufWidth, width);
            m_bufHeight = std::max(m_bufHeight, height);
            wanted = std::max(wanted, area * 3);
        }
    }
    // A frame can be longer than its pixel count suggests; the buffer follows it.
    wanted = std::max(wanted, frameSize);
    if (!m_buffer || wanted > m_bufferSize) {
        // nothrow returns null on failure, so a frame too large is refused instead of throwing on
        // the capture thread.
        std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[wanted]);
        if (!grown) {
            // No buffer remains; the next frame allocates again.
            m_buffer.reset();
            m_bufferSize = 0;
            m_frameBytes = 0;
            m_image = QImage();
            return Handed::Refused;
        }
        if (m_buffer)
            memcpy(grown.get(), m_buffer.get(), m_frameBytes);
        else
            m_frameBytes = 0; // nothing held yet
        m_buffer = std::move(grown);
        m_bufferSize = wanted;
    }
    // A refused frame leaves the bytes, the picture, the pending count and the times as they were.
    if (picture.isNull() || frameSize > m_bufferSize)
        return Handed::Refused; // not a picture: the previous frame stays
    memcpy(m_buffer.get(), data, frameSize);
    m_frameBytes = frameSize;
    m_image = std::move(picture);
    m_imageFrameSize = full;
    const long long now = NowMs();
    m_lastFrameMs.store(now);
    // A replacement keeps m_waitingSinceMs, so Wanted measures from when the first unpainted frame
    // began to wait.
    if (m_pendingFrames.load() > 0) {
        m_replacedFrames.fetch_add(1);
        return Handed::Replaced;
    }
    m_waitingSinceMs.store(now);
    m_pendingFrames.store(1);
    return Handed::Waiting;
}

void LatestFrame::Clear()
{
    solvane::SpinLockGuard hold(m_lock);
    // Sizes are reset as well, so the next Accept takes the first-frame path and sizes the buffer
    // for the new camera.
    m_buffer.reset();
    m_bufferSize = 0;
    m_frameBytes = 0;
    m_frameWidth = m_frameHeight = 0;
    m_bufWidth = m_bufHeight = 0;
    m_image = QImage();
    m_imageFrameSize = QSize();
    m_pendingFrames.store(0);
    m_replacedFrames.store(0);
    m_lastFrameMs.store(NowMs());
}

long long LatestFrame::NowMs()
{
    // The steady clock is not moved by changes to the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LatestFrame::Picture LatestFrame::TakeForPaint(const PreviewView& view)
{
    Picture picture;
    solvane::SpinLockGuard hold(m_lock);
    // The view is stored even before any frame, so the first decode already uses it.
    m_view = view;
    if (m_buffer && m_frameBytes > 0) {
        picture.image = m_image; // shared, not copied: the receiver replaces, never edits it
        picture.frameSize = m_imageFrameSize;
    }
    // The count is lowered only when above zero, so a paint with no frame waiting cannot make it
    // negative.
    if (m_pendingFrames.load() > 0)
        m_pendingFrames.fetch_sub(1);
    return picture;
}

bool LatestFrame::CopyFrame(std::vector<unsigned char>* bytes, int* width, int* height) const
{
    solvane::SpinLockGuard hold(m_lock);
    if (!m_buffer || m_frameBytes == 0)
        return false;
    // Only the held frame's bytes are copied, not the whole buffer.
    bytes->assign(m_buffer.get(), m_buffer.get() + m_frameBytes);
    *width = m_frameWidth;
    *height = m_frameHeight;
    return true;
}

size_t LatestFrame::frameBytes() const
{
    // Each reader takes the spin lock so its value is never read while Accept is partway through
    // an update.
    solvane::SpinLockGuard hold(m_lock);
    return m_frameBytes;
}

size_t LatestFrame::bufferSize() const
{
    solvane::SpinLockGuard hold(m_lock);
    return m_bufferSize;
}

QSize LatestFrame::frameSize() const
{
    solvane::SpinLockGuard hold(m_lock);
    return QSize(m_frameWidth, m_frameHeight);
}

QSize LatestFrame::imageSize() const
{
    solvane::SpinLockGuard hold(m_lock);
    return m_image.size();
}

QSize LatestFrame::imageFrameSize() const
{
    solvane::SpinLockGuard hold(m_lock);
    return m_imageFrameSize;
}
