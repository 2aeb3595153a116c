// The hand-off of the live picture between threads: the camera library's
// capture thread writes the last good frame, the GUI thread paints it and a
// photograph copies it. Nothing else in the program is shared between threads.
#pragma once

#include <QImage>
#include <QSize>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "previewdecoder.h"
#include "spinlock.h"

// Where the picture is shown, as the GUI thread last saw it: the receiver
// decodes each frame at the scale this asks for.
struct PreviewView
{
    int areaWidth = 0;
    int areaHeight = 0;
    int rotation = 0; // ImageRotateMode
};

class LatestFrame
{
public:
    LatestFrame() = default;
    LatestFrame(const LatestFrame&) = delete;
    LatestFrame& operator=(const LatestFrame&) = delete;

    // Writer, the capture thread. A frame waits until it is painted. Whether
    // the next frame is worth decoding: yes unless one has waited unpainted
    // for kStaleWaitMs (a minimised window, a painter that is held up), when
    // frames are dropped after this one read.
    bool Wanted() const
    {
        return m_pendingFrames.load() == 0 || NowMs() - m_waitingSinceMs.load() < kStaleWaitMs;
    }
    static const int kStaleWaitMs = 100;
    // A frame dropped undecoded still shows the camera is alive.
    void NoteFrameDropped() { m_lastFrameMs.store(NowMs()); }
    // What became of a frame handed in.
    enum class Handed
    {
        Refused,  // not a picture: the previous frame stays
        Waiting,  // kept, and none waited before it: ask for a paint
        Replaced, // kept in place of a frame still waiting, whose paint is asked already
    };
    // The decision to replace is taken after the decode, so the painter has
    // the decode's time to take the frame before it: a frame that arrives
    // while the previous one is about to be painted is not lost for it.
    Handed Accept(const void* data, int size, int width, int height);

    // Reader, painting on the GUI thread: hands in the view the next frames
    // are decoded for, and takes the picture to draw (null before the first
    // frame) with the size of the frame it was decoded from.
    struct Picture
    {
        QImage image; // shared, never edited in place: safe to draw after the lock
        QSize frameSize;
    };
    Picture TakeForPaint(const PreviewView& view);

    // Reader, a photograph: a copy of the frame's bytes and its reported size,
    // so the slow save runs without holding up the capture thread. False (and
    // nothing copied) while no frame is held.
    bool CopyFrame(std::vector<unsigned char>* bytes, int* width, int* height) const;

    // Drops the frame and its picture (a camera opened or closed); the time
    // since the last frame counts from here.
    void Clear();
    // Milliseconds since the last frame was kept (or dropped while one
    // waited), or since Clear: how long the picture has not changed.
    long long MsSinceLastFrame() const { return NowMs() - m_lastFrameMs.load(); }

    // State as a test or a trace sees it.
    int pendingFrames() const { return m_pendingFrames.load(); }
    // Frames kept in place of one still waiting, since the start or Clear.
    long long replacedFrames() const { return m_replacedFrames.load(); }
    size_t frameBytes() const;
    size_t bufferSize() const;
    QSize frameSize() const;      // reported with the last frame
    QSize imageSize() const;      // of the decoded picture
    QSize imageFrameSize() const; // full size of the frame the picture came from

private:
    static long long NowMs();

    // Frames copied and not yet painted: 0 or 1.
    std::atomic<int> m_pendingFrames{0};
    std::atomic<long long> m_lastFrameMs{NowMs()};
    // When the waiting frame (if any) began to wait; a replacement keeps it.
    std::atomic<long long> m_waitingSinceMs{0};
    std::atomic<long long> m_replacedFrames{0};
    // The decoder of the writer's frames; its own lock, so that the painter
    // and a photograph never wait on a decode.
    std::mutex m_decodeLock;
    PreviewDecoder m_decoder;
    // Spin lock over everything below; held for copies and checks only.
    mutable solvane::SpinLock m_lock;
    PreviewView m_view;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    // The largest width and height the buffer was sized for.
    int m_bufWidth = 0;
    int m_bufHeight = 0;
    // Holds one complete JPEG stream from its first byte; none until the
    // first frame.
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_bufferSize = 0; // as last allocated
    size_t m_frameBytes = 0;
    // The frame in the buffer, decoded once at the scale it is drawn at.
    QImage m_image;
    QSize m_imageFrameSize;
};
