#pragma once

#include <cstdio>
#include <cstdlib>

namespace trelvideo::fuzz {

// A broken promise ends the program as a crash does, so that the fuzzer keeps the input.
inline void require(bool kept, const char* promise) {
    if (kept) return;
    std::fprintf(stderr, "Not true: %s\n", promise);
    std::abort();
}

}  // namespace trelvideo::fuzz
