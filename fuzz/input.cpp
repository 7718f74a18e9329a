/*
 * Turns the fuzzer's bytes into numbers, frame rates and altered settings for the fuzz targets.
 * change_fields picks words from an offset table that is built once from kFieldRuns, and
 * overwrites them with values from Input::number. All draws consume the same Input, so their order
 * is part of what an input means: moving or adding one changes what a stored input does.
 */
#include "input.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace trelvideo::fuzz {
namespace {

using Settings = trelVideoSettings;

// The stretches of the record that hold fields, each up to the reserved words behind it.
constexpr auto kFieldRuns = std::to_array<std::pair<std::size_t, std::size_t>>({
    {offsetof(Settings, profile_id), offsetof(Settings, reserved0)},
    {offsetof(Settings, use_deblocking_filter), offsetof(Settings, reserved1)},
    {offsetof(Settings, video_type), offsetof(Settings, reserved2)},
    {offsetof(Settings, stream_type), offsetof(Settings, reserved3)},
    {offsetof(Settings, vui_flags), offsetof(Settings, reserved4)},
    {offsetof(Settings, scene_change_detection), offsetof(Settings, reserved5)},
    {offsetof(Settings, min_idr_interval), offsetof(Settings, reserved6)},
    {offsetof(Settings, fast_multi_ref_me), offsetof(Settings, reserved7)},
    {offsetof(Settings, enable_intra_16x16), offsetof(Settings, reserved8)},
    {offsetof(Settings, fast_rd_optimization), offsetof(Settings, reserved9)},
    {offsetof(Settings, masking_type), offsetof(Settings, reserved10)},
});

// Steps through each run in 32-bit words and stops before its end: a run from byte 8 to byte 20
// gives 8, 12 and 16.
std::vector<std::size_t> field_offsets() {
    std::vector<std::size_t> offsets;
    for (const auto& [first, end] : kFieldRuns) {
        for (std::size_t offset = first; offset < end; offset += sizeof(std::int32_t)) offsets.push_back(offset);
    }
    return offsets;
}

double any_frame_rate(Input& input) {
    constexpr std::array kUsual = {0.0, 1.0, 14.985, 23.976, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0, 172.0};
    switch (input.between(0, 2)) {
        case 0: return input.one_of(kUsual);
        case 1: return input.number() / 1000.0;
        // Any bit pattern, so also NaN, infinities and negative rates.
        default: return std::bit_cast<double>(input.bits<std::uint64_t>());
    }
}

}  // namespace

std::int32_t Input::number() {
    switch (between(0, 3)) {
        case 0: return between(0, 3);
        case 1: return between(-16, 111);
        case 2: {
            // Unsigned, because 1 << 31 does not fit a signed int. With power 31, adding -1 gives
            // the largest int32_t and adding 0 the smallest.
            const std::uint32_t power = 1u << between(0, 31);
            return static_cast<std::int32_t>(power + between(-1, 1));
        }
        default: return bits<std::int32_t>();
    }
}

void change_fields(trelVideoSettings& settings, Input& input, int most) {
    static const std::vector<std::size_t> offsets = field_offsets();
    for (int left = input.between(0, most); left > 0; --left) {
        // The same offset can come up twice; the later value then stands.
        const std::size_t offset = input.one_of(offsets);
        const std::int32_t value = input.number();
        std::memcpy(reinterpret_cast<std::byte*>(&settings) + offset, &value, sizeof value);
    }
    if (input.one_in(4)) settings.frame_rate = any_frame_rate(input);
}

int macroblocks_of(const trelVideoSettings& settings) {
    // Each side is rounded up to whole macroblocks: 79 x 16 gives 5 x 1.
    return (settings.def_horizontal_size + 15) / 16 * ((settings.def_vertical_size + 15) / 16);
}

}  // namespace trelvideo::fuzz
