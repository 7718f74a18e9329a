#include "platform/aligned_memory.h"

#include <cstdlib>

namespace trelvideo {

// The byte before the aligned address holds the distance, 1 to 64, back to the C runtime's block.
void* aligned_calloc64(std::size_t bytes) {
    if (bytes > SIZE_MAX - kBufferAlignment) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::calloc(bytes + kBufferAlignment, 1));
    if (!block) return nullptr;
    const std::size_t distance = kBufferAlignment - reinterpret_cast<std::uintptr_t>(block) % kBufferAlignment;
    block[distance - 1] = static_cast<std::uint8_t>(distance);
    return block + distance;
}

void aligned_free64(void* block) {
    if (!block) return;
    auto* aligned = static_cast<std::uint8_t*>(block);
    std::free(aligned - aligned[-1]);
}

}  // namespace trelvideo
