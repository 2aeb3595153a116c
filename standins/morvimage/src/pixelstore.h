#ifndef MORVIMAGE_PIXELSTORE_H
#define MORVIMAGE_PIXELSTORE_H

#include <cstddef>
#include <mutex>

namespace morvimage {

// The pixel memory of the library's images. A photograph makes and releases
// pictures of the same few sizes each time (the frame, its deskewed or cut
// copy, the styled one); handing a released block to the next picture of its
// size spares the fresh pages (the page faults and their zeroing) that a new
// mapping of 15-25 MB costs every photograph.
//
// Ownership: an image owns its block from Take until it hands it back with
// Give; the store owns the idle blocks, at most kMaxIdle of them and
// kMaxIdleBytes together, and keeps them for the life of the process. Blocks
// under kMinKept bytes are not kept. Any thread may call; one lock guards the
// idle list, never held while pixels are touched.
class PixelStore
{
public:
    static constexpr size_t kMinKept = size_t(1) << 20;
    static constexpr int kMaxIdle = 4;
    static constexpr size_t kMaxIdleBytes = size_t(128) << 20;

    // The library's store. Tests make their own.
    static PixelStore& Shared();
    PixelStore() = default;
    ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    // At least `bytes` of uninitialised memory, or null when memory is short.
    // An idle block is taken when it fits and wastes at most half of itself.
    unsigned char* Take(size_t bytes);
    // A block from Take (or null); it must not be used afterwards.
    void Give(unsigned char* pixels);

    // For tests: idle blocks and their bytes.
    int IdleCount();
    size_t IdleBytes();

private:
    std::mutex m_lock;
    unsigned char* m_idle[kMaxIdle] = {};
    size_t m_idleBytes = 0;
};

} // namespace morvimage

#endif
