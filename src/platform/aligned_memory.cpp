#include "platform/aligned_memory.h"

#include <cstdlib>

#include "platform/address_sanitizer.h"

#if TRELVIDEO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace trelvideo {
namespace {

// The address sanitizer sees only the bounds of the C runtime's block. These make it see those of the aligned block,
// so that a write into the slack, and above all onto the distance byte that the release reads, is reported where it
// happens and not as a corrupted heap at the release.
void mark_out_of_bounds([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t bytes) {
#if TRELVIDEO_ADDRESS_SANITIZER
    __asan_poison_memory_region(address, bytes);
#endif
}

void mark_in_bounds([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t bytes) {
#if TRELVIDEO_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(address, bytes);
#endif
}

}  // namespace

// The byte before the aligned address holds the distance, 1 to 64, back to the C runtime's block.
void* aligned_calloc64(std::size_t bytes) {
    if (bytes > SIZE_MAX - kBufferAlignment) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::calloc(bytes + kBufferAlignment, 1));
    if (!block) return nullptr;
    const std::size_t distance = kBufferAlignment - reinterpret_cast<std::uintptr_t>(block) % kBufferAlignment;
    block[distance - 1] = static_cast<std::uint8_t>(distance);
    mark_out_of_bounds(block, distance);
    mark_out_of_bounds(block + distance + bytes, kBufferAlignment - distance);
    return block + distance;
}

void aligned_free64(void* block) {
    if (!block) return;
    auto* aligned = static_cast<std::uint8_t*>(block);
    mark_in_bounds(aligned - 1, 1);
    std::free(aligned - aligned[-1]);
}

}  // namespace trelvideo
