#pragma once

namespace trelvideo {

// Sends text to the debugger on Windows and to standard error elsewhere. Any thread may call it.
void write_debug_output(const char* text);

}  // namespace trelvideo
