#pragma once

#include <exception>

namespace trelvideo {

// Results of the engine's operations.
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;
inline constexpr int kMissingPointer = -2;
inline constexpr int kCannotFitLevel = -3;

// Failure crosses a boundary as a code: this gives the body's result, or `failure` when it throws.
template <class Body, class Result = int>
Result guarded(Body&& body, Result failure = kFailed) noexcept {
    try {
        return body();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace trelvideo
