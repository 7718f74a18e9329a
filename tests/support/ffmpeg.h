#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/frame.h"

// The bridge to a decoder that we did not write. A missing ffmpeg is a complaint like any other, and fails the test.
namespace trelvideo::test {

// Named as in the standard, with indices in brackets: "bit_rate_value_minus1[0]".
struct SyntaxElement {
    std::string name;
    std::int64_t value = 0;
};

// The elements of a stream's parameter sets, SEI messages and slice headers, in order.
struct HeaderTrace {
    std::vector<SyntaxElement> elements;

    // The value of the first element of that name.
    std::optional<std::int64_t> find(std::string_view name) const;
    // The values of all of them.
    std::vector<std::int64_t> all(std::string_view name) const;
};

// Fails the current test when a header cannot be read. The stream may consist of parameter sets alone.
HeaderTrace trace_headers(std::span<const std::uint8_t> stream);

struct Decoded {
    std::vector<Frame> frames;  // in display order; none is dropped, repeated, deinterlaced or converted
    std::string complaints;     // every warning and error; empty for a sound stream
};

Decoded try_decode(std::span<const std::uint8_t> stream);

// Starting the decoder takes longer than decoding a small stream, so one run can serve many. A complaint about one of
// them is held against all.
std::vector<Decoded> try_decode_together(std::span<const Bytes> streams);

// The frames of try_decode. Any complaint fails the current test.
std::vector<Frame> decode(std::span<const std::uint8_t> stream);

}  // namespace trelvideo::test
