#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/session.h"

// The coded picture buffer of the hypothetical reference decoder (H.264 Annex C), in exact arithmetic. It knows only
// what a decoder knows: the sequence parameter set, the SEI messages and the sizes of the access units.
namespace trelvideo::test {

// In ticks of 90 kHz.
struct BufferingPeriod {
    std::int64_t delay = 0;
    std::int64_t offset = 0;
};

struct CpbPicture {
    std::int64_t bits = 0;
    std::int64_t cpb_removal_delay = 0;  // in clock ticks
    std::optional<BufferingPeriod> period{};
};

struct CpbSchedule {
    std::int64_t bit_rate = 0;
    std::int64_t cpb_size = 0;
    bool cbr = false;
    std::int64_t num_units_in_tick = 0;
    std::int64_t time_scale = 0;
    std::vector<CpbPicture> pictures{};  // in coding order
};

// None when the stream signals no HRD or no clock. With two HRDs it is the NAL HRD. An end of sequence counts towards
// the picture before it.
std::optional<CpbSchedule> read_cpb_schedule(const Encoded& encoded);

// A failure names the first picture at fault and says "bad delay", "underflow" or "overflow".
::testing::AssertionResult fits_the_buffer(const CpbSchedule& schedule);

// Fails as well when the stream signals no buffer.
::testing::AssertionResult fits_the_buffer(const Encoded& encoded);

}  // namespace trelvideo::test
