#pragma once

#include <cstddef>
#include <cstdint>

#include "trelvideo/trelvideo.h"

namespace trelvideo {

// The section of the user's profile that holds "Trace" and "DisplaySettings".
inline constexpr const char* kProfileSection = "KESTAN";

// The host's functions, or the library's defaults in their place; none is null. A host is also asked for a progress
// printer and an allocator, though the library shows no progress and takes its memory from the C runtime.
struct HostCallbacks {
    trelPrinter err_printf;
    trelPrinter wrn_printf;
    trelPrinter inf_printf;
    trelPrinter prg_printf;
    trelTracePrinter dbg_printf;
    void* (*malloc)(std::size_t size);
    void (*free)(void* block);
};

// `get_rc` may be null.
HostCallbacks fetch_host_callbacks(trelGetResource get_rc);

// Prints a format whose %s takes the name of a FOURCC: its four characters, lowest byte first, or 0x and eight
// hexadecimal digits when any of them is not printable.
void print_fourcc(trelPrinter printer, const char* format, std::uint32_t fourcc);

}  // namespace trelvideo
