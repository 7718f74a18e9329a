#include <cstdio>

#include "platform/debug_output.h"

namespace trelvideo {

void write_debug_output(const char* text) {
    std::fputs(text, stderr);
}

}  // namespace trelvideo
