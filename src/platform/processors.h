#pragma once

namespace trelvideo {

inline constexpr int kMaxProcessors = 32;

// The logical processors that this process may run on now, 1 to kMaxProcessors.
int processor_count();

}  // namespace trelvideo
