#include "platform/aligned_memory.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TRELVIDEO_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define TRELVIDEO_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define TRELVIDEO_POISON(address, bytes) static_cast<void>(0)
#define TRELVIDEO_UNPOISON(address, bytes) static_cast<void>(0)
#endif

namespace trelvideo {

// The byte before the aligned address holds the distance, 1 to 64, back to the C runtime's block. Under the address
// sanitizer the slack on both sides of the block is out of bounds, so that a write just before the aligned address
// cannot corrupt the distance unseen.
void* aligned_calloc64(std::size_t bytes) {
    if (bytes > SIZE_MAX - kBufferAlignment) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::calloc(bytes + kBufferAlignment, 1));
    if (!block) return nullptr;
    const std::size_t distance = kBufferAlignment - reinterpret_cast<std::uintptr_t>(block) % kBufferAlignment;
    block[distance - 1] = static_cast<std::uint8_t>(distance);
    TRELVIDEO_POISON(block, distance);
    TRELVIDEO_POISON(block + distance + bytes, kBufferAlignment - distance);
    return block + distance;
}

void aligned_free64(void* block) {
    if (!block) return;
    auto* aligned = static_cast<std::uint8_t*>(block);
    TRELVIDEO_UNPOISON(aligned - 1, 1);
    std::free(aligned - aligned[-1]);
}

}  // namespace trelvideo
