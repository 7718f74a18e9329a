#pragma once

// Marks a function through which foreign code enters the library: an export or a thread's first frame. 32-bit
// Windows promises only a 4-byte-aligned stack, where the SSE2 kernels need 16.
#if defined(__i386__)
#define TRELVIDEO_ENTRY_POINT __attribute__((force_align_arg_pointer))
#else
#define TRELVIDEO_ENTRY_POINT
#endif
