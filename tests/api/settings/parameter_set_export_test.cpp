#include "api/settings/parameter_set_export.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>

#include "api/settings/records.h"
#include "api/settings/validation.h"
#include "support/clip.h"
#include "support/ffmpeg.h"
#include "support/messages.h"
#include "support/session.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

// Empty for a refused record. Nothing may be written beyond what is reported.
std::vector<std::uint8_t> parameter_sets_of(trelVideoSettings settings) {
    constexpr std::uint8_t kUntouched = 0xA5;
    std::vector<std::uint8_t> bytes(TREL_PARAMETER_SETS_MAX_SIZE, kUntouched);
    std::uint32_t size = 0;
    const int result = export_parameter_sets(&settings, bytes.data(), &size);
    EXPECT_EQ(result, size > 0 ? TREL_OK : TREL_FAILED);
    EXPECT_EQ(std::count(bytes.begin() + size, bytes.end(), kUntouched),
              TREL_PARAMETER_SETS_MAX_SIZE - static_cast<int>(size));
    bytes.resize(size);
    return bytes;
}

TEST(ParameterSetExport, RefusesWhatDescribesNoStream) {
    const ApiChanges cases[] = {
        {{&S::level_id, 10}},  // the engine finds the picture too large
        {{&S::profile_id, -1}},
        {{&S::profile_id, 7}},
        {{&S::interlace_mode, 3}},
        {{&S::def_horizontal_size, 15}},
        {{&S::def_horizontal_size, 4097}, {&S::level_id, 100}},
        {{&S::def_vertical_size, 2305}, {&S::level_id, 100}},
        {{kFrameRate, 0}, {&S::time_scale, 0}},
        {{kFrameRate, 1e9}},
        // The engine would make these Main, CABAC, CAVLC, and give up the B references.
        {{&S::profile_id, TREL_PROFILE_EXTENDED}},
        {{&S::profile_id, TREL_PROFILE_HIGH_10}},
        {{&S::entropy_coding_mode, 7}},
        {{&S::entropy_coding_mode, TREL_ENTROPY_CABAC}, {&S::profile_id, TREL_PROFILE_BASELINE}},
        {{&S::interlace_mode, TREL_INTERLACE_FIELDS}, {&S::b_slice_reference, 1}},
        {{&S::interlace_mode, TREL_INTERLACE_MBAFF}, {&S::b_slice_reference, 1}},
    };
    for (const ApiChanges& changes : cases) {
        EXPECT_THAT(parameter_sets_of(changed(preset_record(TREL_PRESET_MAIN), changes)), testing::IsEmpty());
    }
    trelVideoSettings settings = preset_record(TREL_PRESET_MAIN);
    std::uint8_t bytes[TREL_PARAMETER_SETS_MAX_SIZE];
    std::uint32_t size = 0;
    EXPECT_EQ(export_parameter_sets(nullptr, bytes, &size), TREL_FAILED);
    EXPECT_EQ(export_parameter_sets(&settings, nullptr, &size), TREL_FAILED);
    EXPECT_EQ(export_parameter_sets(&settings, bytes, nullptr), TREL_FAILED);
}

// Presets with a few or many of their fields overwritten by values at and beyond every edge.
class ExtremeRecords {
public:
    trelVideoSettings next() {
        trelVideoSettings settings = preset_record(static_cast<int>(random_() % 18), random_() % 2 == 0);
        for (auto count = 1 + random_() % pick(std::array{3U, 12U, 150U}); count > 0; --count) {
            const auto [first, last] = pick(kFieldRuns);
            const std::size_t offset = first + 4 * (random_() % ((last - first) / 4 + 1));
            const std::int32_t value = pick(kValues);
            std::memcpy(reinterpret_cast<char*>(&settings) + offset, &value, sizeof value);
        }
        if (random_() % 4 == 0) settings.frame_rate = pick(kRates);
        return settings;
    }

private:
    static constexpr auto kFieldRuns = std::to_array<std::pair<std::size_t, std::size_t>>({
        {offsetof(S, profile_id), offsetof(S, quant_pB)},
        {offsetof(S, profile_id), offsetof(S, cpb_removal_delay)},
        {offsetof(S, bit_rate_mode), offsetof(S, cpb_removal_delay)},
        {offsetof(S, use_deblocking_filter), offsetof(S, deblocking_beta_offset)},
        {offsetof(S, video_type), offsetof(S, video_pulldown_flag)},
        {offsetof(S, stream_type), offsetof(S, frame_mbs_mode)},
        {offsetof(S, vui_flags), offsetof(S, pic_order_present_flag)},
        {offsetof(S, scene_change_detection), offsetof(S, max_quant)},
        {offsetof(S, min_idr_interval), offsetof(S, field_order)},
        {offsetof(S, fast_multi_ref_me), offsetof(S, constrained_me)},
        {offsetof(S, enable_intra_16x16), offsetof(S, enable_inter_pcm)},
        {offsetof(S, fast_rd_optimization), offsetof(S, fgo_strength)},
        {offsetof(S, masking_type), offsetof(S, cpb_size_scale)},
    });
    static constexpr std::array kValues = {INT_MIN, INT_MIN + 1, -1000000, -1,   0,     0,        1,       1,
                                           2,       3,           10,       13,   15,    16,       17,      51,
                                           100,     0x1C1,       2304,     4096, 65536, 27000000, 1 << 28, INT_MAX};
    static constexpr auto kRates =
        std::to_array<double>({NAN, INFINITY, -INFINITY, -1, 0, 1e-300, 1e-6, 0.01, 1, 172.5, 1e6, 1e300});

    template <class Value, std::size_t kCount>
    Value pick(const std::array<Value, kCount>& values) {
        return values[random_() % kCount];
    }

    std::mt19937 random_{2};
};

// The sanitizers watch the arithmetic, and the decoder reads every parameter set that comes out.
TEST(ParameterSetExport, SurvivesExtremeRecordsBeforeAndAfterValidation) {
    ExtremeRecords records;
    std::vector<std::uint8_t> stream;
    std::size_t accepted = 0;
    for (std::uint32_t round = 0; round < 4000; ++round) {
        const trelVideoSettings given = records.next();
        trelVideoSettings checked = given;
        const std::uint32_t options = round % 4;
        const int result = check_api_settings(logging_resources, &checked, options);
        EXPECT_THAT(result, testing::AnyOf(TREL_CHECK_PASSED,
                                           options & TREL_CHECK_FIX ? TREL_CHECK_ADJUSTED : TREL_CHECK_FAILED));
        for (const auto& bytes : {parameter_sets_of(given), parameter_sets_of(checked)}) {
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            accepted += bytes.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(accepted, 2000U);
    EXPECT_GE(trace_headers(stream).all("weighted_pred_flag").size(), accepted);
}

// A host may build a container's header from trelVideoGetParSets before the first frame: the stream must carry the
// same units.
TEST(ParameterSetExport, GivesTheUnitsThatTheStreamCarries) {
    std::vector<S> records;
    for (const int video_type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 64}) {
        for (const bool pal : {true, false}) records.push_back(preset_record(video_type, pal));
    }
    const ApiChanges edits[] = {
        {{kFrameRate, 4.06}},
        {{kFrameRate, 0}, {&S::time_scale, 250052}, {&S::num_units_in_tick, 10000}},
        {{kFrameRate, 0}, {&S::time_scale, 2398}, {&S::num_units_in_tick, 100}},
        {{kFrameRate, 0.01}, {&S::level_id, 10}},
        {{kFrameRate, 0}, {&S::num_units_in_tick, 30000000}},
        {{kFrameRate, 1e-9}},
        {{kFrameRate, 99.999}, {&S::level_id, 100}},
    };
    for (const ApiChanges& edit : edits) {
        S settings = changed(preset_record(TREL_PRESET_HIGH_DVD), edit);
        for (int call = 0; call < 4 && check_api_settings(logging_resources, &settings, TREL_CHECK_FIX) != 0; ++call) {
        }
        records.push_back(settings);
    }
    for (S settings : records) {
        SCOPED_TRACE(testing::Message() << "video_type " << settings.video_type << ", " << settings.def_vertical_size
                                        << " lines at " << settings.frame_rate);
        S checked = settings;
        ASSERT_EQ(check_api_settings(logging_resources, &checked, 0), TREL_CHECK_PASSED);
        settings.stream_type = TREL_STREAM_WITH_PARAMETER_SETS;
        const Encoded encoded =
            encode(settings, make_clip(Content::Flat, settings.def_horizontal_size, settings.def_vertical_size, 1));
        EXPECT_TRUE(carries_exactly(encoded.stream, parameter_sets_of(settings)));
    }
}

}  // namespace
}  // namespace trelvideo::test
