/*
 * Compares the output of export_parameter_sets with three things: the bytes it may touch in the
 * caller's buffer, whether an instance is made of the same record, and the units that the coded
 * stream carries. Nearly every export goes through parameter_sets_of, which checks the buffer and
 * size and turns a refusal into an empty vector, so the tests only look at emptiness or content.
 * Hand-picked edits cover known refusals, while ExtremeRecords draws presets with random
 * overwrites from a seed. The last test counts disagreements in an ExportTally and reports them
 * after all seeds have run.
 */
#include "api/settings/parameter_set_export.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api/settings/records.h"
#include "api/settings/validation.h"
#include "support/clip.h"
#include "support/dice.h"
#include "support/ffmpeg.h"
#include "support/messages.h"
#include "support/session.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

// Empty for a refused record, which must leave both the buffer and the size as they were. Nothing may be written
// beyond what is reported.
std::vector<std::uint8_t> parameter_sets_of(trelVideoSettings settings) {
    // Buffer and size start from recognisable patterns rather than zero, so that a stray write,
    // even of zeros, shows up as a difference.
    constexpr std::uint8_t kUntouched = 0xA5;
    constexpr std::uint32_t kUntouchedSize = 0xA5A5A5A5;
    std::vector<std::uint8_t> bytes(TREL_PARAMETER_SETS_MAX_SIZE, kUntouched);
    std::uint32_t size = kUntouchedSize;
    if (export_parameter_sets(&settings, bytes.data(), &size) == TREL_OK) {
        EXPECT_GT(size, 0U);
        EXPECT_LE(size, std::uint32_t{TREL_PARAMETER_SETS_MAX_SIZE});
    } else {
        EXPECT_EQ(size, kUntouchedSize);
        // With size at 0 the count below covers the whole buffer, and the resize gives the empty
        // result that callers read as a refusal.
        size = 0;
    }
    // Every byte from the reported size to the end must still hold the pattern: after an export of
    // 40 bytes, that is the maximum size less 40.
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
    // Each case edits a fresh copy of the same preset, so no change carries over into the next
    // case.
    for (const ApiChanges& changes : cases) {
        EXPECT_THAT(parameter_sets_of(changed(preset_record(TREL_PRESET_MAIN), changes)), testing::IsEmpty());
    }
    // An unedited preset with one null pointer per call, so that each refusal is down to that
    // pointer.
    trelVideoSettings settings = preset_record(TREL_PRESET_MAIN);
    std::uint8_t bytes[TREL_PARAMETER_SETS_MAX_SIZE];
    std::uint32_t size = 0;
    EXPECT_EQ(export_parameter_sets(nullptr, bytes, &size), TREL_FAILED);
    EXPECT_EQ(export_parameter_sets(&settings, nullptr, &size), TREL_FAILED);
    EXPECT_EQ(export_parameter_sets(&settings, bytes, nullptr), TREL_FAILED);
}

// A host builds a container's header from what it is given, so there must be no parameter sets for a record of which
// no instance is made, whether the engine would take it for something else or would code it as it stands. Nothing is
// printed for it either: there is no instance whose host could be told.
TEST(ParameterSetExport, RefusesWhatNoInstanceIsMadeOf) {
    const std::pair<int, ApiChanges> cases[] = {
        {TREL_PRESET_MAIN, {{&S::level_id, 7}}},  // the engine would choose the level, 3.1
        {TREL_PRESET_MAIN, {{&S::level_id, 15}}},
        {TREL_PRESET_MAIN, {{&S::quant_pI, 52}}},  // which the engine would code with QP 51
        {TREL_PRESET_MAIN, {{&S::min_quant, 40}, {&S::max_quant, 30}}},
        {TREL_PRESET_MAIN, {{&S::me_weighted_b_mode, 1}}},
    };
    for (const auto& [video_type, changes] : cases) {
        const S settings = changed(preset_record(video_type), changes);
        SCOPED_TRACE(testing::Message() << "video_type " << video_type << ", first change to " << changes[0].value);
        // Asked before the capture starts, so that anything printed while trying to make the
        // instance is not taken for output of the export.
        EXPECT_FALSE(instance_is_made(settings));
        testing::internal::CaptureStdout();
        const std::vector<std::uint8_t> parameter_sets = parameter_sets_of(settings);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Checked only after the capture has ended, as a failure message printed during it would
        // be swallowed into the captured text.
        EXPECT_THAT(parameter_sets, testing::IsEmpty());
    }
}

// Presets with a few or many of their fields overwritten by values at and beyond every edge.
class ExtremeRecords {
public:
    // The seed fixes the whole sequence of records, so a record that fails can be drawn again from
    // its seed.
    explicit ExtremeRecords(std::uint32_t seed = 2) : random_(seed) {}

    // Starts from a preset, overwrites 4-byte fields by offset, and in about one record of four
    // replaces the frame rate too. The result is often invalid on purpose.
    trelVideoSettings next() {
        trelVideoSettings settings = preset_record(static_cast<int>(random_() % 18), random_() % 2 == 0);
        // Draws 1 to 3, 1 to 12 or 1 to 150 writes. Several may hit the same field, in which case
        // the last one stands.
        for (auto count = 1 + random_() % pick(std::array{3U, 12U, 150U}); count > 0; --count) {
            const auto [first, last] = pick(kFieldRuns);
            // Both ends of a run can be drawn: for a run from offset 40 to 52, (52 - 40) / 4 + 1
            // gives 4 choices, namely 40, 44, 48 and 52.
            const std::size_t offset = first + 4 * (random_() % ((last - first) / 4 + 1));
            const std::int32_t value = pick(kValues);
            std::memcpy(reinterpret_cast<char*>(&settings) + offset, &value, sizeof value);
        }
        if (random_() % 4 == 0) settings.frame_rate = pick(kRates);
        return settings;
    }

private:
    // First and last field of each run, both included. A run may span only 4-byte members, as the
    // offsets step by 4 and 4 bytes are written; a wider member would be half overwritten. Runs
    // are drawn with equal chance whatever their length, so a field in a short run, or in several
    // overlapping ones, is hit more often.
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
    // 0 and 1 are listed twice and so drawn twice as often as the others, which gives on/off
    // fields more usable values. INT_MIN and INT_MAX provoke overflow in negation, addition and
    // scaling.
    static constexpr std::array kValues = {INT_MIN, INT_MIN + 1, -1000000, -1,   0,     0,        1,       1,
                                           2,       3,           10,       13,   15,    16,       17,      51,
                                           100,     0x1C1,       2304,     4096, 65536, 27000000, 1 << 28, INT_MAX};
    // NAN compares false with every bound, so a range check that only looks for values too low or
    // too high lets it through.
    static constexpr auto kRates =
        std::to_array<double>({NAN, INFINITY, -INFINITY, -1, 0, 1e-300, 1e-6, 0.01, 1, 172.5, 1e6, 1e300});

    template <class Value, std::size_t kCount>
    Value pick(const std::array<Value, kCount>& values) {
        return values[random_() % kCount];
    }

    std::mt19937 random_;
};

// The sanitizers watch the arithmetic, and the decoder reads every parameter set that comes out.
TEST(ParameterSetExport, SurvivesExtremeRecordsBeforeAndAfterValidation) {
    ExtremeRecords records;
    std::vector<std::uint8_t> stream;
    std::size_t accepted = 0;
    for (std::uint32_t round = 0; round < 4000; ++round) {
        const trelVideoSettings given = records.next();
        trelVideoSettings checked = given;
        // Runs through the option values 0 to 3, so each of them gets 1000 of the 4000 records.
        const std::uint32_t options = round % 4;
        const int result = check_api_settings(logging_resources, &checked, options);
        // With the fix option a record passes or is adjusted, but must not fail; without it a
        // record passes or fails, but must not be reported as adjusted.
        EXPECT_THAT(result, testing::AnyOf(TREL_CHECK_PASSED,
                                           options & TREL_CHECK_FIX ? TREL_CHECK_ADJUSTED : TREL_CHECK_FAILED));
        for (const auto& bytes : {parameter_sets_of(given), parameter_sets_of(checked)}) {
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            accepted += bytes.empty() ? 0 : 1;
        }
    }
    // Without a lower bound the test would also succeed if every record were refused and the
    // decoder had nothing to read.
    EXPECT_GT(accepted, 2000U);
    // A picture parameter set holds weighted_pred_flag once, so the decoder must find at least one
    // for each accepted export. Fewer would mean that it could not read some of them.
    EXPECT_GE(trace_headers(stream).all("weighted_pred_flag").size(), accepted);
}

// A host may build a container's header from trelVideoGetParSets before the first frame: the stream must carry the
// same units.
TEST(ParameterSetExport, GivesTheUnitsThatTheStreamCarries) {
    std::vector<S> records;
    for (const int video_type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 64}) {
        for (const bool pal : {true, false}) records.push_back(preset_record(video_type, pal));
    }
    // The rate is given directly or, with kFrameRate at 0, through the time base: 250052 / 10000
    // is 25.0052 and 2398 / 100 is 23.98.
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
        // A call that adjusts the record does not return 0, so another one has to confirm the
        // result. A record still unsettled after four calls is kept, and fails the assertion in
        // the loop below.
        for (int call = 0; call < 4 && check_api_settings(logging_resources, &settings, TREL_CHECK_FIX) != 0; ++call) {
        }
        records.push_back(settings);
    }
    for (S settings : records) {
        SCOPED_TRACE(testing::Message() << "video_type " << settings.video_type << ", " << settings.def_vertical_size
                                        << " lines at " << settings.frame_rate);
        // The check works on a copy, so that the record exported and coded is the very one that
        // was put in the list.
        S checked = settings;
        ASSERT_EQ(check_api_settings(logging_resources, &checked, 0), TREL_CHECK_PASSED);
        // Set before both the encode and the export, so that the two are given identical records.
        settings.stream_type = TREL_STREAM_WITH_PARAMETER_SETS;
        // One flat frame is enough, as only the parameter sets of the stream are compared.
        const Encoded encoded =
            encode(settings, make_clip(Content::Flat, settings.def_horizontal_size, settings.def_vertical_size, 1));
        EXPECT_TRUE(carries_exactly(encoded.stream, parameter_sets_of(settings)));
    }
}

// Counts each kind of disagreement and keeps a few examples of it. kNames is indexed by Kind and
// must follow its order; kKinds is not a kind but the size of both arrays.
struct ExportTally {
    enum Kind { GivenWithoutInstance, RefusedWithInstance, OtherUnitsCoded, kKinds };
    static constexpr std::array<const char*, kKinds> kNames = {"gets parameter sets and no instance",
                                                               "gets an instance and no parameter sets",
                                                               "codes other parameter sets than it is given"};

    std::array<int, kKinds> counts{};
    std::vector<std::string> examples;

    void add(Kind kind, int seed, const char* which) {
        constexpr int kExamplesShown = 12;
        // The count goes up even when no example is kept, so the totals stay exact while each kind
        // adds at most 12 lines.
        if (counts[kind]++ < kExamplesShown) {
            examples.push_back("seed " + std::to_string(seed) + ", " + which + " record: " + kNames[kind]);
        }
    }
};

constexpr int kLargestCodedSamples = 720 * 576;

// Codes a few frames of a record that an instance is made of, with its parameter sets in the stream.
void expect_carried(S settings, int seed, const char* which, ExportTally& tally) {
    // Widened before multiplying, as the product of two int sizes may not fit an int: 65536 x
    // 65536 is 2^32. Larger pictures are skipped without being tallied, which bounds the cost of
    // coding.
    if (static_cast<std::int64_t>(settings.def_horizontal_size) * settings.def_vertical_size > kLargestCodedSamples) {
        return;
    }
    settings.stream_type = TREL_STREAM_WITH_PARAMETER_SETS;
    const std::vector<std::uint8_t> parameter_sets = parameter_sets_of(settings);
    // Not tallied here: the caller already compares refusals with instances, for the record as it
    // was before stream_type was changed.
    if (parameter_sets.empty()) return;
    // One to three frames depending on the seed, for example 2 for seed 7, so that a repeated seed
    // codes the same clip.
    const int frames = 1 + seed % 3;
    const EncodeOptions as_given = {.calc_quality = settings.calc_quality != 0, .previews = false};
    const Encoded encoded = encode(
        settings, make_clip(Content::Motion, settings.def_horizontal_size, settings.def_vertical_size, frames, seed),
        as_given);
    if (!carries_exactly(encoded.stream, parameter_sets)) tally.add(ExportTally::OtherUnitsCoded, seed, which);
}

// Presets edited at random, as they come and as fix mode leaves them: the parameter sets are given exactly where
// trelVideoNew makes an instance, and its stream carries them. TRELVIDEO_PARAMETER_SETS_FIRST and
// TRELVIDEO_PARAMETER_SETS_COUNT choose the seeds, TRELVIDEO_PARAMETER_SETS_CODED how many in every hundred are coded.
TEST(ParameterSetExport, IsGivenExactlyWhereAnInstanceIsMadeAndCarriedByItsStream) {
    const int first = environment_number("TRELVIDEO_PARAMETER_SETS_FIRST", 0);
    const int count = environment_number("TRELVIDEO_PARAMETER_SETS_COUNT", 1500);
    const int coded_per_hundred = environment_number("TRELVIDEO_PARAMETER_SETS_CODED", 4);
    constexpr int kFixCallsAllowed = 4;
    ExportTally tally;
    int given = 0;
    for (int seed = first; seed < first + count; ++seed) {
        // A new generator for every seed makes each record independent of the seeds before it, so
        // one failing seed can be run alone.
        S as_edited = ExtremeRecords(static_cast<std::uint32_t>(seed)).next();
        S fixed = as_edited;
        // A record that has not passed after the last call is still tested as it stands, because
        // export and instance must agree on invalid records too.
        for (int call = 0; call < kFixCallsAllowed; ++call) {
            if (check_api_settings(logging_resources, &fixed, TREL_CHECK_FIX) == TREL_CHECK_PASSED) break;
        }
        for (const auto& [settings, which] : {std::pair{as_edited, "edited"}, std::pair{fixed, "fixed"}}) {
            const bool exported = !parameter_sets_of(settings).empty();
            const bool instance = instance_is_made(settings);
            given += exported ? 1 : 0;
            if (exported && !instance) tally.add(ExportTally::GivenWithoutInstance, seed, which);
            if (!exported && instance) tally.add(ExportTally::RefusedWithInstance, seed, which);
            // By default this codes seeds 0 to 3, 100 to 103 and so on: 60 of 1500 seeds, with up
            // to two records each.
            if (instance && seed % 100 < coded_per_hundred) expect_carried(settings, seed, which, tally);
        }
    }
    // Reported only after the loop, so that one run shows how widespread each kind of disagreement
    // is.
    for (const std::string& example : tally.examples) ADD_FAILURE() << example;
    for (int kind = 0; kind < ExportTally::kKinds; ++kind) {
        EXPECT_EQ(tally.counts[kind], 0) << ExportTally::kNames[kind] << ", of " << 2 * count << " records";
    }
    // Refusing everything on both sides would also count as agreement, so a minimum must be
    // exported: by default more than 750 of the 3000 records.
    EXPECT_GT(given, count / 2);
}

}  // namespace
}  // namespace trelvideo::test
