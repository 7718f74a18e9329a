#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "trelvideo/trelvideo.h"

namespace trelvideo::fuzz {

// The fuzzer's bytes as a series of choices. Once they are used up every choice is the lowest, the first or "no", so
// that is where callers put the ordinary case.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool used_up() { return bytes_.remaining_bytes() == 0; }

    int between(int low, int high) { return bytes_.ConsumeIntegralInRange(low, high); }
    std::size_t index_below(std::size_t count) { return bytes_.ConsumeIntegralInRange<std::size_t>(0, count - 1); }
    bool one_in(int chances) { return between(1, chances) == chances; }

    template <class Choices>
    const auto& one_of(const Choices& choices) {
        return choices[index_below(std::size(choices))];
    }

    template <class Integer = std::uint32_t>
    Integer bits() {
        return bytes_.ConsumeIntegral<Integer>();
    }

    // Any value, but mostly a small one or one beside a power of two, which includes both ends of the range.
    std::int32_t number();

private:
    FuzzedDataProvider bytes_;
};

// Gives up to `most` fields of the record any value.
void change_fields(trelVideoSettings& settings, Input& input, int most);

// For settings with a size that the library has accepted.
int macroblocks_of(const trelVideoSettings& settings);

}  // namespace trelvideo::fuzz
