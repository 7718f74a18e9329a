#pragma once

namespace trelvideo {

// Results of the engine's operations.
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;
inline constexpr int kMissingPointer = -2;
inline constexpr int kCannotFitLevel = -3;

}  // namespace trelvideo
