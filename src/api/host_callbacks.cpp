/*
 * Builds the table of functions through which the library talks to its host, and prints FOURCC
 * codes through it. The table starts with defaults, and each function that the host's lookup finds
 * takes the place of one. The default trace printer sends its text on through the instance's
 * inf_printf, so a host that replaces only that printer receives the traces too.
 */
#include "api/host_callbacks.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/instance.h"
#include "platform/debug_output.h"
#include "platform/profile.h"

namespace trelvideo {
namespace {

// Longer messages are cut.
constexpr std::size_t kDebugLineSize = 512;
constexpr std::size_t kTraceLineSize = 256;

void debug_printf_default(const char* format, ...) {
    std::array<char, kDebugLineSize> line{};
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.data(), line.size() - 1, format, arguments);
    va_end(arguments);
    // The newline replaces the terminator, and the zero after it must still be there. A message of
    // 600 characters is cut to 510, the newline goes to index 510, and index 511 is still zero
    // from the initialisation.
    line[std::strlen(line.data())] = '\n';
    write_debug_output(line.data());
}

// The profile is read at every call, so that tracing can be switched on while a host runs.
void trace_printf_default(trelVideoInstance* instance, std::uint32_t level, const char* format, ...) {
    // With no entry the value is 0 and levels from 1 up are dropped; with 2, levels 1 and 2 pass.
    // A negative entry becomes a huge unsigned number and lets every level through.
    if (static_cast<std::uint32_t>(read_profile_int(kProfileSection, "Trace", 0)) < level) return;
    std::array<char, kTraceLineSize> line{};
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    // The text is already formatted, so a percent sign in it must not be read as a conversion
    // again.
    instance->host.inf_printf("%s", line.data());
}

void print_nothing(const char*, ...) {}

template <class Function>
void fetch(trelGetResource get_rc, const char* name, Function*& entry) {
    // A name that the host does not know leaves the default in place. The cast is unchecked, so
    // the host's function must have exactly the field's signature.
    if (const trelFunction function = get_rc(name)) entry = reinterpret_cast<Function*>(function);
}

}  // namespace

HostCallbacks fetch_host_callbacks(trelGetResource get_rc) {
    HostCallbacks host{
        .err_printf = debug_printf_default,
        .wrn_printf = debug_printf_default,
        .inf_printf = debug_printf_default,
        .prg_printf = print_nothing,
        .dbg_printf = trace_printf_default,
        .malloc = std::malloc,
        .free = std::free,
    };
    if (!get_rc) return host;
    fetch(get_rc, "err_printf", host.err_printf);
    fetch(get_rc, "wrn_printf", host.wrn_printf);
    fetch(get_rc, "inf_printf", host.inf_printf);
    fetch(get_rc, "prg_printf", host.prg_printf);
    fetch(get_rc, "dbg_printf", host.dbg_printf);
    fetch(get_rc, "malloc", host.malloc);
    fetch(get_rc, "free", host.free);
    return host;
}

// A host's printer may pass the text on to a terminal or a log, where control characters do harm.
void print_fourcc(trelPrinter printer, const char* format, std::uint32_t fourcc) {
    std::array<char, sizeof "0x00000000"> name{};
    // 0x34363248 gives H, 2, 6, 4. The array starts as zeros, so the four characters are already
    // terminated.
    for (std::size_t index = 0; index < sizeof fourcc; ++index) name[index] = static_cast<char>(fourcc >> 8 * index);
    const auto printable = [](char character) { return character >= ' ' && character <= '~'; };
    if (!std::all_of(name.begin(), name.begin() + sizeof fourcc, printable)) {
        std::snprintf(name.data(), name.size(), "0x%08X", static_cast<unsigned>(fourcc));
    }
    printer(format, name.data());
}

}  // namespace trelvideo
