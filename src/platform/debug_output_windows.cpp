#include <windows.h>

#include "platform/debug_output.h"

namespace trelvideo {

void write_debug_output(const char* text) {
    OutputDebugStringA(text);
}

}  // namespace trelvideo
