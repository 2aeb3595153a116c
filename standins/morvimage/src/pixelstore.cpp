/*
 * Reuses large pixel blocks so that pictures of recurring sizes avoid fresh allocations. Every
 * block from Take is one malloc with a kHeader-byte prefix that holds the size it was asked for,
 * and callers only ever see the address just past that prefix. Give either frees a block or files
 * it in m_idle, which is kept packed with the oldest block first, and Take later hands back the
 * closest-fitting idle block. m_lock guards m_idle and m_idleBytes only; every free happens after
 * it is released.
 */
#include "pixelstore.h"

#include <cstdint>
#include <cstdlib>

namespace morvimage {

namespace {

// The block's capacity sits in front of its pixels; 64 bytes keep the pixels
// as aligned as the block.
constexpr size_t kHeader = 64;

// Valid only for pointers returned by Take: it reads the size stored at the front of the malloc,
// which is the size first asked for, not what a later reuse needed.
size_t CapacityOf(const unsigned char* pixels)
{
    return *reinterpret_cast<const size_t*>(pixels - kHeader);
}

} // namespace

PixelStore& PixelStore::Shared()
{
    static PixelStore* store = new PixelStore; // never destroyed: images may outlive static destruction
    return *store;
}

PixelStore::~PixelStore()
{
    // Only idle blocks are freed here; blocks still held by images stay theirs.
    for (unsigned char* block : m_idle) {
        if (block)
            free(block - kHeader);
    }
}

unsigned char* PixelStore::Take(size_t bytes)
{
    // Small requests skip the lock: every idle block is at least kMinKept, and a fit needs at
    // least half a block's capacity.
    if (bytes >= kMinKept) {
        std::lock_guard<std::mutex> hold(m_lock);
        int best = -1;
        for (int i = 0; i < kMaxIdle; ++i) {
            if (!m_idle[i])
                continue;
            size_t capacity = CapacityOf(m_idle[i]);
            // Picks the smallest block from capacity down to twice the request; for 20 MB, idle 24
            // MB and 36 MB both fit and 24 MB wins, while 45 MB would waste more than half.
            if (capacity >= bytes && capacity / 2 <= bytes &&
                (best < 0 || capacity < CapacityOf(m_idle[best])))
                best = i;
        }
        if (best >= 0) {
            unsigned char* pixels = m_idle[best];
            m_idle[best] = nullptr;
            // The budget drops by the block's stored capacity, matching what Give added for it.
            m_idleBytes -= CapacityOf(pixels);
            return pixels;
        }
    }
    // Guards kHeader + bytes against wrapping round to a tiny allocation.
    if (bytes > SIZE_MAX - kHeader)
        return nullptr;
    unsigned char* block = static_cast<unsigned char*>(malloc(kHeader + bytes));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = bytes;
    return block + kHeader;
}

void PixelStore::Give(unsigned char* pixels)
{
    if (!pixels)
        return;
    const size_t capacity = CapacityOf(pixels);
    // Blocks the store would never hand out, or larger than its whole byte budget, go straight
    // back to the system.
    if (capacity < kMinKept || capacity > kMaxIdleBytes) {
        free(pixels - kHeader);
        return;
    }
    // Collects blocks to free so that free runs outside the lock.
    unsigned char* evicted[kMaxIdle] = {};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The oldest idle blocks make room: the newest are of the sizes in use.
        int n = 0;
        // Packs the live slots to the front, keeping their order, so index 0 is the oldest.
        for (int i = 0; i < kMaxIdle; ++i) {
            if (m_idle[i])
                m_idle[n++] = m_idle[i];
        }
        for (int i = n; i < kMaxIdle; ++i)
            m_idle[i] = nullptr;
        int drop = 0;
        size_t dropped = 0;
        // Drops from the oldest until a slot is free and the new block fits the budget; with 120
        // MB idle and a 20 MB block coming in, old blocks go until at most 108 MB remain.
        while (drop < n && (n - drop >= kMaxIdle || m_idleBytes - dropped + capacity > kMaxIdleBytes)) {
            dropped += CapacityOf(m_idle[drop]);
            evicted[drop] = m_idle[drop];
            ++drop;
        }
        for (int i = drop; i < n; ++i)
            m_idle[i - drop] = m_idle[i];
        for (int i = n - drop; i < kMaxIdle; ++i)
            m_idle[i] = nullptr;
        // The returned block becomes the newest, at the end of the packed run.
        m_idle[n - drop] = pixels;
        m_idleBytes = m_idleBytes - dropped + capacity;
    }
    for (unsigned char* block : evicted) {
        if (block)
            free(block - kHeader);
    }
}

int PixelStore::IdleCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    int n = 0;
    for (unsigned char* slot : m_idle)
        n += slot != nullptr;
    return n;
}

size_t PixelStore::IdleBytes()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_idleBytes;
}

} // namespace morvimage
