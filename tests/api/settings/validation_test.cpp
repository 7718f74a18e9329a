/*
 * Drives the settings check with faulty records and holds it to exact messages, results and
 * repairs. Most tests are tables of Fault rows that expect_repairs applies to a base record, runs
 * in fix mode and compares word by word, so an unlisted change fails as surely as a missing one.
 * The bases differ in scan, size and level so that a row trips the rules it is meant for. Other
 * tests look at what one call does not show: that repeated repairs settle, that the engine keeps
 * the repaired time base, and which printer gets which message.
 */
#include "api/settings/validation.h"

#include <gmock/gmock.h>

#include <climits>
#include <string>
#include <utility>

#include "api/settings/records.h"
#include "api/settings/translation.h"
#include "engine/params/settings_correction.h"
#include "support/messages.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;
using testing::ElementsAre;
using testing::IsEmpty;

// One row of a table: the changes that break the base record, the messages in the order they must
// appear, and the repairs expected on top of the changes. Rows with no messages but with repairs
// describe silent adjustments, which still count as a pass; rows with neither must come through
// untouched.
struct Fault {
    ApiChanges given;
    std::vector<std::string> messages;  // each is a code, a space and the text; or the code alone
    ApiChanges repairs;
};

// Runs each faulty record through fix mode: exactly these messages, and no change but the repairs.
void expect_repairs(const S& base, const std::vector<Fault>& faults, std::uint32_t options = 0) {
    for (const Fault& fault : faults) {
        SCOPED_TRACE(testing::PrintToString(fault.messages));
        std::vector<testing::Matcher<std::string>> expected;
        for (const std::string& message : fault.messages) {
            // The first four characters are the code. "C016 Level 3.3 is undefined." becomes
            // "C016:H.264 Validation Error: Level 3.3 is undefined.", with substr(5) stepping over
            // the space.
            const std::string head = message.substr(0, 4) + ":H.264 Validation Error: ";
            if (message.size() > 4) {
                expected.push_back(testing::Eq(head + message.substr(5)));
            } else {
                expected.push_back(testing::StartsWith(head));
            }
        }
        // Must be taken before the summary line is added. That line counts the messages listed so
        // far: two of them make "2 error(s) found." and three lines in all.
        const bool sound = expected.empty();
        if (!sound)
            expected.push_back("C001:H.264 Validation Check: " + std::to_string(expected.size()) + " error(s) found.");

        const MessageLog log;
        S settings = changed(base, fault.given);
        // The result follows the messages, not the changes: a record that was only adjusted
        // silently passes.
        EXPECT_EQ(check_api_settings(logging_resources, &settings, options | TREL_CHECK_FIX),
                  sound ? TREL_CHECK_PASSED : TREL_CHECK_ADJUSTED);
        // The order counts as well as the text, so this pins the sequence in which the rules
        // report.
        EXPECT_THAT(log.lines(Printer::Error), testing::ElementsAreArray(expected));
        // The second record is what the repairs alone should make; any word the check touched
        // beyond them shows up as its offset.
        EXPECT_THAT(differences(settings, changed(changed(base, fault.given), fault.repairs)), IsEmpty());
    }
}

// Main at level 3.1: 720x576 at 25 frames a second, fields, one B picture, four references, 3 and 8 Mbit/s.
S interlaced() {
    return preset_record(TREL_PRESET_MAIN_DVD);
}

S progressive() {
    // Interlacing brings rules of its own, such as no reference B slices in Main, that would add
    // messages to rows about other fields.
    return changed(interlaced(), {{&S::interlace_mode, 0}});
}

// Small enough in every respect for level 1.
S tiny() {
    // 128x96 is 48 macroblocks, 1200 a second at 25 frames, against 99 and 1485 for level 1. The
    // rate of 64000 is below the 76800 that Baseline allows there, so a row can change one value
    // without tripping over another.
    return changed(preset_record(TREL_PRESET_BASELINE), {{&S::level_id, 10},
                                                         {&S::def_horizontal_size, 128},
                                                         {&S::def_vertical_size, 96},
                                                         {&S::bit_rate, 64000},
                                                         {&S::max_bit_rate, 64000},
                                                         {&S::bit_rate_buffer_size, 20000}});
}

TEST(Validation, HoldsFieldsToTheirProfile) {
    // An out-of-range value usually goes to the nearest bound, 60 to 51 and -1 to 0, but a scale
    // of 16 goes to 0, not to 15. Only the width is reported when both sides of the sample aspect
    // ratio are bad, and a width of 0 passes once pic_ar_x is set. The average rate is held by
    // max_bit_rate, so 9000000 drops to the preset's 8000000.
    const std::vector<Fault> faults = {
        {{{&S::quant_pB, 60}},
         {"C011 In 'Main' profile, 'quant_pB' must be in the range [0, 51]."},
         {{&S::quant_pB, 51}}},
        {{{&S::sar_width, 0}, {&S::sar_height, -1}},
         {"C011 In 'Main' profile, 'sar_width' must be in the range [1, 1024]."},
         {{&S::sar_width, 1}}},
        {{{&S::sar_width, 0}, {&S::pic_ar_x, 4}}, {}, {}},
        {{{&S::bit_rate_scale, 16}, {&S::cpb_size_scale, -1}},
         {"C011 In 'Main' profile, 'bit_rate_scale' must be in the range [0, 15].", "C011"},
         {{&S::bit_rate_scale, 0}, {&S::cpb_size_scale, 0}}},
        {{{&S::vbv_buffer_units, -1}},
         {"C011 In 'Main' profile, 'vbv_buffer_units' must be in the range [0, 2]."},
         {{&S::vbv_buffer_units, 0}}},
        {{{&S::min_quant, 52}, {&S::max_quant, 52}},
         {"C011 In 'Main' profile, 'min_quant' must be in the range [0, 51].",
          "C011 In 'Main' profile, 'max_quant' must be in the range [0, 51]."},
         {{&S::min_quant, 51}, {&S::max_quant, 51}}},
        {{{&S::min_quant, -1}}, {"C011"}, {{&S::min_quant, 0}}},
        {{{&S::b_slice_reference, 1}},
         {"C013 In 'Main' profile, 'b_slice_reference' must be 0 if 'interlace_mode' is 1."},
         {{&S::b_slice_reference, 0}}},
        {{{&S::bit_rate, 9000000}},
         {"C014 In 'Main' profile, 'bit_rate' must be in the range [0,'max_bit_rate']."},
         {{&S::bit_rate, 8000000}}},
        {{{&S::level_id, 42}}, {"C020 interlace_mode must be 0 for Main Level 4.2."}, {{&S::interlace_mode, 0}}},
        {{{&S::enable_inter_8x8, 1}},
         {"C052 8x8 intra prediction is only allowed for high profile."},
         {{&S::enable_inter_8x8, 0}}},
    };
    // The base has to be interlaced: the rows for b_slice_reference and for level 4.2 are refused
    // only because interlace_mode is 1.
    expect_repairs(interlaced(), faults);

    // Baseline has neither CABAC nor B pictures, so the entropy mode goes back to 0 and the
    // reordering delay to 1, which stands for no B pictures.
    const std::vector<Fault> baseline_faults = {
        {{{&S::profile_id, 2}, {&S::entropy_coding_mode, 1}},
         {"C012 In 'Baseline' profile,'profile_id' must be 0.", "C012"},
         {{&S::profile_id, 0}, {&S::entropy_coding_mode, 0}}},
        {{{&S::reordering_delay, 5}},
         {"C012 In 'Baseline' profile,'reordering_delay' must be 1."},
         {{&S::reordering_delay, 1}}},
    };
    expect_repairs(tiny(), baseline_faults);
}

TEST(Validation, HoldsFieldsToEachOther) {
    // Where two fields disagree, one of them gives way: min_idr_interval comes down to the
    // idr_interval of 33 and min_quant to the max_quant of 40. A repair can reach further than its
    // message: one reference frame rules out B pictures, which takes three fields. In the slice
    // row, 100 lines are 7 macroblock rows, and field coding rounds them up to 8 so that both
    // fields are whole, hence at most 8 slices.
    const std::vector<Fault> faults = {
        {{{&S::reordering_delay, 1}, {&S::b_slice_reference, 1}, {&S::b_slice_pyramid, 1}},
         {"C049 adaptive_b_frames must be 0 for current configuration.",
          "C037 reference B frames are not allowed for current configuration.",
          "C038 pyramidical coding is not allowed for current configuration."},
         {{&S::adaptive_b_frames, 0}, {&S::b_slice_reference, 0}, {&S::b_slice_pyramid, 0}}},
        {{{&S::pic_order_cnt_type, 2}},
         {"C054 pic_order_cnt_type 2 is not allowed for video streams with B frames."},
         {{&S::pic_order_cnt_type, 0}}},
        {{{&S::min_idr_interval, 34}, {&S::min_quant, 45}, {&S::max_quant, 40}, {&S::inter_search_shape, 0}},
         {"C050 min_idr_interval must be less or equal than idr_interval.",
          "C051 min_quant must be less or equal than max_quant.",
          "C052 fast_sub_block_me must be 0 when using 16x16 search shape."},
         {{&S::min_idr_interval, 33}, {&S::min_quant, 40}, {&S::fast_sub_block_me, 0}}},
        {{{&S::reordering_delay, 5}, {&S::b_slice_reference, 1}}, {"C037"}, {{&S::b_slice_reference, 0}}},
        {{{&S::reordering_delay, 3}, {&S::b_slice_pyramid, 1}, {&S::num_reference_frames, 1}},
         {"C038"},
         {{&S::b_slice_pyramid, 0}}},
        {{{&S::num_reference_frames, 1}},
         {"C039 B frames/slices are not allowed for current configuration."},
         {{&S::reordering_delay, 1}, {&S::use_b_slices, 0}, {&S::adaptive_b_frames, 0}}},
        {{{&S::b_slice_pyramid, 1}},
         {"C034 Invalid b_slice_pyramid/reordering_delay combination. Must be disabled."},
         {{&S::b_slice_pyramid, 0}}},
        {{{&S::video_pulldown_flag, 2}, {&S::interlace_mode, 1}},
         {"C045 Invalid target frame_rate/pulldown combination. Must be 29.97, 30, 59.94 or 60.",
          "C033 Invalid interlace/pulldown combination. Must be progressive."},
         {{&S::video_pulldown_flag, 0}, {&S::interlace_mode, 2}}},
        {{{&S::video_pulldown_flag, 2}, {kFrameRate, 30}}, {}, {{&S::num_units_in_tick, 900000}}},
        {{{&S::def_vertical_size, 100}, {&S::interlace_mode, 1}, {&S::slice_arg, 9}},
         {"C052 number of slices must be less or equal than 8."},
         {{&S::slice_arg, 8}}},
        {{{&S::enable_intra_16x16, 0}, {&S::enable_intra_4x4, 0}},
         {"C053 all intra prediction modes are disabled."},
         {{&S::enable_intra_16x16, 1}}},
        {{{&S::reordering_delay, 5}, {&S::log2_max_poc, 4}, {&S::idr_frequency, INT_MAX}},
         {"C050 log2_max_poc should be in the range of [5..16] for reordering delay 5.",
          "C051 log2_max_frame_num should be in the range of [16..16] for IDR frequency/interval 2147483647/33."},
         {{&S::log2_max_poc, 5}, {&S::log2_max_frame_num, 16}}},
    };
    expect_repairs(progressive(), faults);
}

TEST(Validation, FitsTheSettingsToTheLevel) {
    // The picture is 45 by 36 macroblocks, 1620 in all. Level 3.1's picture buffer of 18000
    // macroblocks holds 11 of them. At 70 frames a second the height is cut to 35 rows, 560 lines,
    // and the 1575 macroblocks left allow 108000 / 1575 = 68.57 frames, so both messages follow
    // from one fault. 1366 columns are 86 macroblocks, 3600 / 86 leaves 41 rows, and 41 * 16 =
    // 656. The bit rate first drops to the limit of 16800000 and then to 16406 * 1024 = 16799744,
    // which brings the second message.
    const std::vector<Fault> faults = {
        {{{&S::level_id, 33}}, {"C016 Level 3.3 is undefined."}, {{&S::level_id, 31}}},
        {{{&S::search_range, 600}},
         {"C018 Level 3.1 does not allow search_range to be greater than 511."},
         {{&S::search_range, 511}}},
        {{{&S::max_bit_rate, 20000000}},
         {"C018 Level 3.1 does not allow max_bit_rate to be greater than 16800000.", "C043"},
         {{&S::max_bit_rate, 16799744}}},
        {{{&S::vbv_buffer_units, 1}, {&S::bit_rate_buffer_size, 8000007}}, {}, {{&S::bit_rate_buffer_size, 8000000}}},
        // 1620 macroblocks at 66.7 frames a second are 108054 a second, beyond the 108000 of level 3.1 though it lists
        // (1620, 66.7): the rate is held to the time base of exactly 108000.
        {{{kFrameRate, 66.7}},
         {"C023 Level 3.1 does not allow frame_rate to be greater than 66.67 for current resolution."},
         {{kFrameRate, 108000.0 / 1620}, {&S::num_units_in_tick, 405000}}},
        {{{kFrameRate, 70}},
         {"C025 Level 3.1 does not allow frame_size to be greater than 1584 for current framerate.",
          "C023 Level 3.1 does not allow frame_rate to be greater than 68.57 for current resolution."},
         {{&S::def_vertical_size, 560}, {kFrameRate, 108000.0 / 1575}, {&S::num_units_in_tick, 393750}}},
        {{{kFrameRate, 67}},
         {"C023 Level 3.1 does not allow frame_rate to be greater than 66.67 for current resolution."},
         {{kFrameRate, 108000.0 / 1620}, {&S::num_units_in_tick, 405000}}},
        {{{&S::num_reference_frames, 12}},
         {"C036 num_ref_frames must be in range 0..11."},
         {{&S::num_reference_frames, 11}}},
        {{{&S::def_horizontal_size, 1366}, {&S::def_vertical_size, 768}},
         {"C018 Level 3.1 does not allow frame_size to be greater than 3600."},
         {{&S::def_vertical_size, 656}}},
        {{{&S::level_id, 100},
          {&S::def_horizontal_size, 4096},
          {&S::def_vertical_size, 2304},
          {&S::num_reference_frames, 16}},
         {},
         {}},
        // 2048x1088 at 60 frames a second is exactly level 4.2's limit (H.264 Table A-1).
        {{{&S::level_id, 42},
          {&S::def_horizontal_size, 2048},
          {&S::def_vertical_size, 1088},
          {&S::num_reference_frames, 3},
          {kFrameRate, 60}},
         {},
         {{&S::num_units_in_tick, 450000}}},
        {{{&S::level_id, 42},
          {&S::def_horizontal_size, 2048},
          {&S::def_vertical_size, 1104},
          {&S::num_reference_frames, 3},
          {kFrameRate, 60}},
         {"C025 Level 4.2 does not allow frame_size to be greater than 8704 for current framerate."},
         {{&S::def_vertical_size, 1088}, {&S::num_units_in_tick, 450000}}},
    };
    expect_repairs(progressive(), faults);

    // At level 1b the 48 macroblocks could run at 1485 / 48 = 30.94 frames a second, but the limit
    // applied is the slightly lower 30.9, which comes to 873786 units of a 27 MHz clock. In the
    // level 1.3 row, 11880 / 120 leaves 99 macroblocks; at 22 to a row that is 4 whole rows, or 64
    // lines.
    const std::vector<Fault> baseline_faults = {
        {{{kFrameRate, 40}, {&S::level_id, 16}},
         {"C023 Level 1.6 does not allow frame_rate to be greater than 30.90 for current resolution."},
         {{kFrameRate, 30.9}, {&S::num_units_in_tick, 873786}}},
        // Each side is held to Sqrt(8 x 99) macroblocks, then the height is cut in whole macroblocks by the width.
        {{{kFrameRate, 10}, {&S::def_horizontal_size, 1920}, {&S::def_vertical_size, 1080}},
         {"C018 Level 1.0 does not allow def_horizontal_size to be greater than 448.",
          "C018 Level 1.0 does not allow def_vertical_size to be greater than 448.",
          "C018 Level 1.0 does not allow frame_size to be greater than 99."},
         {{&S::def_horizontal_size, 448}, {&S::def_vertical_size, 48}, {&S::num_units_in_tick, 2700000}}},
        {{{&S::def_horizontal_size, 17}, {&S::def_vertical_size, 800}},
         {"C018 Level 1.0 does not allow def_vertical_size to be greater than 448."},
         {{&S::def_vertical_size, 448}}},
        {{{&S::level_id, 13}, {&S::def_horizontal_size, 352}, {&S::def_vertical_size, 288}, {kFrameRate, 120}},
         {"C025 Level 1.3 does not allow frame_size to be greater than 99 for current framerate."},
         {{&S::def_vertical_size, 64}, {&S::num_units_in_tick, 225000}}},
        {{{&S::level_id, 11}, {&S::def_horizontal_size, 33}, {&S::def_vertical_size, 2304}, {kFrameRate, 5}},
         {"C018 Level 1.1 does not allow def_vertical_size to be greater than 896."},
         {{&S::def_vertical_size, 896}, {&S::time_scale, 13500000}, {&S::num_units_in_tick, 2700000}}},
    };
    // In the two narrow rows the cut of the long side is enough, and no frame_size message
    // follows. 17 columns take 2 macroblocks, and 2 * 28 rows are 56 of 99; 33 columns take 3, and
    // at level 1.1 Sqrt(8 * 396) allows 56 rows, 896 lines, so 3 * 56 = 168 of 396.
    expect_repairs(tiny(), baseline_faults);

    // Each field of an interlaced frame is a whole number of macroblocks high; the top field has the odd line.
    expect_repairs(interlaced(), {{{{&S::def_vertical_size, 1281}},
                                   {"C018 Level 3.1 does not allow frame_size to be greater than 3600."},
                                   {{&S::def_vertical_size, 1280}}}});
    // The buffer limit is rounded down to whole bytes: 175000 bits times 1.5 are 32812.5 bytes.
    expect_repairs(tiny(), {{{{&S::profile_id, 3}, {&S::bit_rate_buffer_size, 32813}},
                             {"C018 Level 1.0 does not allow bit_rate_buffer_size to be greater than 32812."},
                             {{&S::bit_rate_buffer_size, 32812}}}});
    // 1seg has a rate of its own below the limit.
    const S slow_1seg = changed(
        preset_record(TREL_PRESET_1SEG),
        {{&S::level_id, 11}, {&S::bit_rate, 200000}, {&S::max_bit_rate, 200000}, {&S::bit_rate_buffer_size, 50000}});
    // The repaired rate is 27000000 / 3603600, about 7.49 and the same ratio as 15000 / 2002, so
    // it lies well under the 10.00 that the message names.
    expect_repairs(slow_1seg,
                   {{{},
                     {"C023 Level 1.1 does not allow frame_rate to be greater than 10.00 for current "
                      "resolution."},
                     {{kFrameRate, 15000.0 / 2002}, {&S::time_scale, 27000000}, {&S::num_units_in_tick, 3603600}}}});
}

// Neither side may be longer than Sqrt(8 x MaxFS) macroblocks (H.264 A.3.1), whatever few macroblocks the frame has:
// fix mode cuts the side that is too long, and the minimum level rises to the first whose sides admit it.
TEST(Validation, HoldsBothSidesToTheLevel) {
    const S baseline = preset_record(TREL_PRESET_BASELINE);
    // 256 macroblocks in one row are well under level 3.1's 3600, but Sqrt(8 * 3600) allows 169 a
    // side, and 169 * 16 = 2704.
    expect_repairs(baseline, {{{{&S::def_horizontal_size, 4096}, {&S::def_vertical_size, 16}},
                               {"C018 Level 3.1 does not allow def_horizontal_size to be greater than 2704."},
                               {{&S::def_horizontal_size, 2704}}}});
    const S wide =
        changed(baseline, {{&S::def_horizontal_size, 4096}, {&S::def_vertical_size, 32}, {&S::level_id, 21}});
    // Level 2.1 holds 792 macroblocks a frame, so a side has at most 79, and 79 * 16 = 1264.
    expect_repairs(wide, {{{},
                           {"C018 Level 2.1 does not allow def_horizontal_size to be greater than 1264."},
                           {{&S::def_horizontal_size, 1264}}}});
    // The same record keeps its size when the minimum level is asked for. A side of 256
    // macroblocks needs a frame limit of at least 256 * 256 / 8 = 8192, which level 4.0 is the
    // first to have.
    expect_repairs(wide,
                   {{{},
                     {"C024 Level 2.1 does not allow given frame_size and frame_rate. Level must be 4.0 at least."},
                     {{&S::level_id, 40}}}},
                   TREL_CHECK_MINIMUM_LEVEL);
    // 1852 lines are 116 rows; level 3.0's 1620 macroblocks allow Sqrt(8 * 1620), 113 whole rows,
    // or 1808 lines.
    expect_repairs(preset_record(TREL_PRESET_VIDEO_CD),
                   {{{{&S::def_horizontal_size, 144}, {&S::def_vertical_size, 1852}, {&S::level_id, 30}},
                     {"C018 Level 3.0 does not allow def_vertical_size to be greater than 1808."},
                     {{&S::def_vertical_size, 1808}}}});

    // 99 macroblocks in a row fit level 1's frame but need level 2.2's sides.
    const S slow = changed(tiny(), {{kFrameRate, 10}});
    // The check rewrites the time base for 10 frames a second, 27000000 / 10, whether or not
    // anything is wrong with it, so each row below lists this change beside its own.
    const ApiChanges slow_base = {{&S::num_units_in_tick, 2700000}};
    expect_repairs(slow, {{{{&S::def_horizontal_size, 1584}, {&S::def_vertical_size, 16}},
                           {"C018 Level 1.0 does not allow def_horizontal_size to be greater than 448."},
                           {{&S::def_horizontal_size, 448}, slow_base[0]}},
                          {{{&S::def_horizontal_size, 16}, {&S::def_vertical_size, 1584}},
                           {"C018 Level 1.0 does not allow def_vertical_size to be greater than 448."},
                           {{&S::def_vertical_size, 448}, slow_base[0]}}});
    constexpr const char* kNeeds22 =
        "C024 Level 1.0 does not allow given frame_size and frame_rate. Level must be 2.2 at least.";
    // Level 2.1 allows 79 macroblocks a side and level 2.2 allows 113, so 2.2 is the first to
    // admit 99. Once the level is raised the size needs no cut, and the picture stays as given.
    expect_repairs(slow,
                   {{{{&S::def_horizontal_size, 1584}, {&S::def_vertical_size, 16}},
                     {kNeeds22},
                     {{&S::level_id, 22}, slow_base[0]}},
                    {{{&S::def_horizontal_size, 16}, {&S::def_vertical_size, 1584}},
                     {kNeeds22},
                     {{&S::level_id, 22}, slow_base[0]}}},
                   TREL_CHECK_MINIMUM_LEVEL);

    // Cutting the height of fields to level 2's frame used to keep all 1920 columns.
    expect_repairs(
        preset_record(TREL_PRESET_BD_MV_LOW_PEAK, false),
        {{{{&S::level_id, 20}},
          {"C018", "C018", "C018", "C018", "C018 Level 2.0 does not allow def_horizontal_size to be greater than 896.",
           "C018 Level 2.0 does not allow def_vertical_size to be greater than 896.",
           "C025 Level 2.0 does not allow frame_size to be greater than 396 for current framerate.", "C020"},
          {{&S::def_horizontal_size, 896},
           {&S::def_vertical_size, 96},
           {&S::interlace_mode, 0},
           {&S::search_range, 127},
           {&S::bit_rate, 3000000},
           {&S::max_bit_rate, 3000000},
           {&S::bit_rate_buffer_size, 375000}}}});
}

// The time base at which the engine codes a record: what its correction makes of the translated settings.
std::pair<int, int> engine_time_base(const S& settings) {
    EncoderSettings engine;
    PictureSize size;
    // The order matters: the defaults must come before the translation so that they do not
    // overwrite its values, and the correction comes last because it works on the finished pair.
    settings_defaults(engine, size);
    // The translation takes no picture size, so the size is set by hand; left at the defaults, the
    // correction would be given another picture than the record's.
    size.Width = settings.def_horizontal_size;
    size.Height = settings.def_vertical_size;
    settings_to_engine_params(settings, engine);
    settings_correct(engine, size);
    return {engine.TimeScale, engine.NumUnitsInTick};
}

// The stream carries the time base, so its macroblocks a second are held to MaxMBPS exactly, and fix mode sets a
// time base within the level, which the engine then codes as it stands.
TEST(Validation, HoldsTheTimeBaseToTheMacroblocksASecond) {
    // 1920x1088 at 120.5, the rate listed for 8160 macroblocks, would be 983280 a second.
    expect_repairs(
        preset_record(TREL_PRESET_HIGH, false),
        {{{{kFrameRate, 240}},
          {"C024 Level 4.1 does not allow given frame_size and frame_rate. Level must be 5.1 at least.",
           "C023 Level 5.1 does not allow frame_rate to be greater than 120.47 for current resolution.", "C020"},
          {{&S::level_id, 51},
           {&S::interlace_mode, 0},
           {kFrameRate, 27000000.0 / 224122},
           {&S::num_units_in_tick, 224122}}}},
        TREL_CHECK_MINIMUM_LEVEL);
    // 1280x720 is 3600 macroblocks. The exact base would be 27000000 * 3600 / 245760 = 395507.8
    // units; it is rounded up to 395508, because 395507 would give slightly more than 245760
    // macroblocks a second.
    expect_repairs(preset_record(TREL_PRESET_HDV_HD1),
                   {{{{kFrameRate, 77.944}},
                     {"C023 Level 4.1 does not allow frame_rate to be greater than 68.27 for current resolution."},
                     {{kFrameRate, 245760.0 / 3600}, {&S::num_units_in_tick, 395508}}}});
    // 80 macroblocks at 18.6, as listed for 99, would be 1488 a second; the engine would code 18.575.
    expect_repairs(preset_record(TREL_PRESET_BASELINE, false),
                   {{{{&S::level_id, TREL_LEVEL_1B}},
                     {"C018", "C018", "C018",
                      "C025 Level 1.6 does not allow frame_size to be greater than 99 for current framerate.",
                      "C023 Level 1.6 does not allow frame_rate to be greater than 18.56 for current resolution."},
                     {{&S::def_vertical_size, 64},
                      {kFrameRate, 27000000.0 / 1454546},
                      {&S::num_units_in_tick, 1454546},
                      {&S::bit_rate, 153600},
                      {&S::max_bit_rate, 153600},
                      {&S::bit_rate_buffer_size, 52500}}}});

    // The same three records as above, now taken through a second, plain check and through the
    // engine's correction.
    const struct {
        S record;
        std::uint32_t options;
    } fixed[] = {
        {changed(preset_record(TREL_PRESET_HIGH, false), {{kFrameRate, 240}}), TREL_CHECK_MINIMUM_LEVEL},
        {changed(preset_record(TREL_PRESET_HDV_HD1), {{kFrameRate, 77.944}}), 0},
        {changed(preset_record(TREL_PRESET_BASELINE, false), {{&S::level_id, TREL_LEVEL_1B}}), 0},
    };
    for (auto [record, options] : fixed) {
        check_api_settings(logging_resources, &record, options | TREL_CHECK_FIX);
        EXPECT_EQ(check_api_settings(logging_resources, &record, 0), TREL_CHECK_PASSED);
        // Compared as exact integers: an equal ratio in other terms would fail here, since the
        // engine is to take the base as it stands.
        EXPECT_EQ(engine_time_base(record), std::make_pair(record.time_scale, record.num_units_in_tick));
    }
}

TEST(Validation, RaisesTheLevelOnRequest) {
    // At level 2.2 the picture's 1620 * 25 = 40500 macroblocks a second call for 3.0, whose limit
    // is just that; the buffer of 2099968 bytes, 16799744 bits, then calls for 3.1. The rate of
    // 400000000 goes through four steps: the level rises to 5.1, its limit of 288000000 applies, a
    // buffer of 16799744 bits over 4 frames at 25 a second allows 104998400, and rounding down to
    // a rate the HRD can express gives 104996864.
    const std::vector<Fault> faults = {
        {{{&S::level_id, 22}},
         {"C024 Level 2.2 does not allow given frame_size and frame_rate. Level must be 3.0 at least.",
          "C022 Level 3.0 does not allow given bit_rate_buffer_size. Level must be 3.1."},
         {{&S::level_id, 31}}},
        {{{&S::max_bit_rate, 25000448}},
         {"C022 Level 3.1 does not allow given max_bit_rate. Level must be 4.1."},
         {{&S::level_id, 41}}},
        // What even the highest level does not admit is held to it.
        {{{&S::def_horizontal_size, 4096}, {&S::def_vertical_size, 2304}, {&S::num_reference_frames, 16}},
         {"C024 Level 3.1 does not allow given frame_size and frame_rate. Level must be 5.1 at least.",
          "C036 num_ref_frames must be in range 0..5."},
         {{&S::level_id, 51}, {&S::num_reference_frames, 5}}},
        {{{&S::max_bit_rate, 400000000}},
         {"C022 Level 3.1 does not allow given max_bit_rate. Level must be 5.1.",
          "C018 Level 5.1 does not allow max_bit_rate to be greater than 288000000.",
          "C056 Illegal bit rate, frame rate and CPB size combination. CPB should be able to hold at least 4 frames. "
          "Bit rate should be reduced to 104998400.",
          "C043 bit rate value does not match HRD model. Should be 104996864."},
         {{&S::level_id, 51}, {&S::max_bit_rate, 104996864}}},
        {{{&S::def_horizontal_size, 1920}, {&S::def_vertical_size, 16}, {kFrameRate, 1000}},
         {"C024 Level 3.1 does not allow given frame_size and frame_rate. Level must be 5.1 at least.",
          "C023 Level 5.1 does not allow frame_rate to be greater than 172.00 for current resolution."},
         {{&S::level_id, 51}, {kFrameRate, 172}, {&S::num_units_in_tick, 156977}}},
    };
    expect_repairs(progressive(), faults, TREL_CHECK_MINIMUM_LEVEL);

    // The lowest level for the whole picture: 2048x1088 at 60 frames a second is level 4.2's limit.
    const S high_progressive = changed(preset_record(TREL_PRESET_HIGH), {{&S::interlace_mode, 0},
                                                                         {&S::def_horizontal_size, 2048},
                                                                         {&S::def_vertical_size, 1088},
                                                                         {&S::num_reference_frames, 2},
                                                                         {&S::level_id, 31}});
    expect_repairs(high_progressive,
                   {{{{kFrameRate, 60}},
                     {"C024 Level 3.1 does not allow given frame_size and frame_rate. Level must be 4.2 at least."},
                     {{&S::level_id, 42}, {&S::num_units_in_tick, 450000}}}},
                   TREL_CHECK_MINIMUM_LEVEL);

    const std::vector<Fault> baseline_faults = {
        {{{&S::level_id, 16}, {&S::num_reference_frames, 9}},
         {"C040 Level must be 1.1 to allow this configuration (gop structure, num_ref_frames)."},
         {{&S::level_id, 11}}},
    };
    // Level 1b's picture buffer of 396 macroblocks holds 8 pictures of 48, one short of the 9
    // asked for. With the option the level goes up to 1.1, whereas the plain repair cuts the
    // number of references, as in the row with 12 of them above.
    expect_repairs(tiny(), baseline_faults, TREL_CHECK_MINIMUM_LEVEL);
}

TEST(Validation, HoldsRatesAndBufferToTheHrd) {
    // The buffer must hold about four frames: 80000 bytes are 640000 bits, 160000 a frame, and 25
    // of those a second make 4000000. There is some slack, as 156000 bytes pass at 8000000
    // although they hold 3.9. Rates are coded in units of 2^(6 + scale) bits: scale 4 gives 1024,
    // and 7812 * 1024 = 7999488; scale 15 gives 2097152, more than the whole rate of 2000000. In
    // the row with ticks, 2099968 bits at 3000000 a second last 62999 ticks of 90 kHz.
    const std::vector<Fault> faults = {
        {{{&S::bit_rate_buffer_size, 80000}},
         {"C056 Illegal bit rate, frame rate and CPB size combination. CPB should be able to hold at least 4 frames. "
          "Bit rate should be reduced to 4000000."},
         {{&S::max_bit_rate, 4000000}}},
        {{{&S::bit_rate_buffer_size, 156000}}, {}, {}},
        {{{&S::bit_rate_mode, 0}, {&S::bit_rate, 1000001}},
         {"C043 bit rate value does not match HRD model. Should be 1000000."},
         {{&S::bit_rate, 1000000}, {&S::max_bit_rate, 1000000}}},
        {{{&S::bit_rate_scale, 4}}, {"C043"}, {{&S::max_bit_rate, 7999488}}},
        {{{&S::bit_rate, -9}, {&S::max_bit_rate, -5}},
         {"C043 bit rate value does not match HRD model. Should be 1024."},
         {{&S::max_bit_rate, 1024}}},
        // Rate control runs at 1024 bit/s at least, and then four frames need a larger buffer.
        {{{&S::bit_rate, 59}, {&S::max_bit_rate, 64}, {&S::vbv_buffer_units, 1}, {&S::bit_rate_buffer_size, 2}},
         {"C044 bit rate buffer size value does not match HRD model. Should be 160.",
          "C043 bit rate value does not match HRD model. Should be 1024."},
         {{&S::max_bit_rate, 1024}, {&S::bit_rate_buffer_size, 160}}},
        // No level admits more than 172 frames a second, the automatic one included, and the buffer holds four
        // frames at the rate repaired.
        {{{kFrameRate, 1000},
          {&S::bit_rate, 1024},
          {&S::max_bit_rate, 1024},
          {&S::vbv_buffer_units, 1},
          {&S::bit_rate_buffer_size, 16}},
         {"C023 Level 5.1 does not allow frame_rate to be greater than 172.00 for current resolution.",
          "C044 bit rate buffer size value does not match HRD model. Should be 32.",
          "C042 target buffer fullness must be between 0 and 32 bits."},
         {{kFrameRate, 172},
          {&S::num_units_in_tick, 156977},
          {&S::bit_rate_buffer_size, 32},
          {&S::vbv_buffer_fullness_trg, 32}}},
        // A scale with no whole unit in the rate gives way to the automatic one.
        {{{&S::bit_rate_scale, 15}, {&S::bit_rate, 1000000}, {&S::max_bit_rate, 2000000}},
         {"C043 bit rate value does not match HRD model. Should be 2000000."},
         {{&S::bit_rate_scale, 0}}},
        {{{&S::bit_rate_buffer_size, 300000000}},
         {"C044 bit rate buffer size value does not match HRD model. Should be 268431360."},
         {{&S::bit_rate_buffer_size, 268431360}}},
        {{{&S::bit_rate_mode, 1}, {&S::bit_rate_buffer_size, -1}, {&S::vbv_buffer_fullness, 150}}, {}, {}},
        {{{&S::vbv_buffer_fullness, 150}, {&S::vbv_buffer_fullness_trg, -1}},
         {"C041 initial buffer fullness must be between 0 and 100 percent.",
          "C042 target buffer fullness must be between 0 and 100 percent."},
         {{&S::vbv_buffer_fullness, 100}, {&S::vbv_buffer_fullness_trg, 0}}},
        {{{&S::vbv_buffer_units, 1}, {&S::vbv_buffer_fullness, INT_MAX}},
         {"C041 initial buffer fullness must be between 0 and 2099968 bits."},
         {{&S::vbv_buffer_fullness, 2099968}}},
        {{{&S::vbv_buffer_units, 2}, {&S::vbv_buffer_fullness, INT_MAX}, {&S::bit_rate_mode, 0}, {&S::max_bit_rate, 0}},
         {"C041 initial buffer fullness must be between 0 and 62999 (90kHz)."},
         {{&S::vbv_buffer_fullness, 62999}}},
    };
    // At the automatic level the bit rate and buffer rules can be seen alone, without the limits
    // of the preset's level 3.1, which would hold a buffer of 300000000 bytes to a far lower
    // value.
    expect_repairs(changed(progressive(), {{&S::level_id, 100}}), faults);

    // At 7.6 frames a second these macroblocks exceed what level 1.1 allows a second. The rate is lowered to the time
    // base at which they are exactly within, and its frames are then too large for the buffer.
    const S fast_at_level_11 = changed(progressive(), {{&S::level_id, 11},
                                                       {&S::def_horizontal_size, 704},
                                                       {&S::def_vertical_size, 144},
                                                       {&S::num_reference_frames, 1},
                                                       {&S::reordering_delay, 1},
                                                       {&S::use_b_slices, 0},
                                                       {&S::adaptive_b_frames, 0},
                                                       {&S::search_range, 127},
                                                       {kFrameRate, 7.6},
                                                       {&S::bit_rate, 230400},
                                                       {&S::max_bit_rate, 230400},
                                                       {&S::vbv_buffer_units, 1},
                                                       {&S::bit_rate_buffer_size, 117536},
                                                       {&S::vbv_buffer_fullness, 0},
                                                       {&S::vbv_buffer_fullness_trg, 0}});
    // 704x144 is 44 by 9, 396 macroblocks, and 3000 / 396 gives 7.576 frames a second, or 27000000
    // * 396 / 3000 = 3564000 units. A quarter of the 117536-bit buffer at that rate is 222606 bits
    // a second, coded as 3478 * 64 = 222592. All three messages therefore come from one fault, and
    // they come in one call because the buffer is judged at the repaired frame rate.
    expect_repairs(fast_at_level_11,
                   {{{},
                     {"C023 Level 1.1 does not allow frame_rate to be greater than 7.58 for current resolution.",
                      "C056 Illegal bit rate, frame rate and CPB size combination. CPB should be "
                      "able to hold at least 4 frames. Bit rate should be reduced to 222606.",
                      "C043 bit rate value does not match HRD model. Should be 222592."},
                     {{kFrameRate, 3000.0 / 396},
                      {&S::num_units_in_tick, 3564000},
                      {&S::bit_rate, 222592},
                      {&S::max_bit_rate, 222592}}}});
}

TEST(Validation, AppliesTheRulesOfTheIpod) {
    // The first row breaks every limit that has a message here, one message for each. The
    // automatic level counts as above 1.3 and becomes 13, and the limit printed as 921 kBits is
    // 900 * 1024 = 921600 bits a second. In the second row a pulldown value of 6 is reset without
    // any message, so that record still passes.
    const std::vector<Fault> faults = {
        {{{&S::profile_id, 1},
          {&S::level_id, 100},
          {&S::reordering_delay, 2},
          {&S::interlace_mode, 2},
          {&S::def_vertical_size, 256},
          {kFrameRate, 50},
          {&S::entropy_coding_mode, 1},
          {&S::bit_rate_mode, 1},
          {&S::bit_rate, 1000000},
          {&S::max_bit_rate, 1000000},
          {&S::video_pulldown_flag, 3}},
         {"C200 Apple iPod only allows baseline profile.", "C201 Apple iPod only allows level up to 1.3.",
          "C202 Apple iPod does not allow B-frames.", "C203 Apple iPod only allows progressive mode.",
          "C204 Apple iPod only allows framesize of 320x240 pixel.", "C205 Apple iPod only allows framerate up to 30.",
          "C206 Apple iPod only allows CAVLC.", "C207 Apple iPod only allows CBR or VBR.",
          "C208 Apple iPod only allows avg. bit_rate up to 921 kBits.",
          "C209 Apple iPod only allows max. bit_rate up to 921 kBits.",
          "C210 Apple iPod does not allow pulldown mode."},
         {{&S::profile_id, 0},
          {&S::level_id, 13},
          {&S::reordering_delay, 1},
          {&S::interlace_mode, 0},
          {&S::def_vertical_size, 240},
          {kFrameRate, 30},
          {&S::num_units_in_tick, 900000},
          {&S::entropy_coding_mode, 0},
          {&S::bit_rate_mode, 2},
          {&S::bit_rate, 921600},
          {&S::max_bit_rate, 921600},
          {&S::video_pulldown_flag, 0}}},
        {{{&S::video_pulldown_flag, 6}}, {}, {{&S::video_pulldown_flag, 0}}},
    };
    expect_repairs(preset_record(TREL_PRESET_IPOD), faults);

    // Level 1 holds no picture of the device's size, and the level check would cut it again.
    S at_level_1 = changed(preset_record(TREL_PRESET_IPOD), {{&S::level_id, 10}});
    EXPECT_EQ(check_api_settings(logging_resources, &at_level_1, TREL_CHECK_FIX), TREL_CHECK_ADJUSTED);
    EXPECT_EQ(at_level_1.level_id, 13);
    EXPECT_EQ(at_level_1.def_horizontal_size, 320);
    EXPECT_EQ(at_level_1.def_vertical_size, 240);
    // The first call only says that it adjusted something; a second one with nothing left to
    // report shows that the device rules and the level rules agree on the result.
    EXPECT_EQ(check_api_settings(logging_resources, &at_level_1, TREL_CHECK_FIX), TREL_CHECK_PASSED);
}

TEST(Validation, AppliesTheRulesOfThePsp) {
    // A reordering delay of 11 means 10 B frames, so the limit of 9 gives a delay of 10. Here
    // 20000 kBits are 20000 * 1000 bits a second, unlike the iPod's multiple of 1024. Width and
    // height are not judged on their own: 640x480 is cut to 480x272, while 720x480 in the last row
    // passes untouched as one of the exceptions that the message names.
    const std::vector<Fault> faults = {
        {{{&S::profile_id, 3},
          {&S::level_id, 41},
          {&S::reordering_delay, 11},
          {&S::interlace_mode, 2},
          {&S::def_horizontal_size, 640},
          {&S::def_vertical_size, 480},
          {kFrameRate, 50},
          {&S::num_reference_frames, 5}},
         {"C100 Sony PSP only allows baseline or main profile.", "C101 Sony PSP only allows level up to 3.2.",
          "C102 Sony PSP only allows B-frames up to 9.", "C103 Sony PSP only allows progressive mode.",
          "C104 Sony PSP only allows horizontal resolution up to 480 pixel (v3.30 also includes support for 720x480 "
          "and 352x480).",
          "C105 Sony PSP only allows vertical resolution up to 272 pixel (v3.30 also includes support for 720x480 and "
          "352x480).",
          "C106 Sony PSP only allows framerate up to 30.", "C107 Sony PSP only allows reference frames up to 4."},
         {{&S::profile_id, 1},
          {&S::level_id, 32},
          {&S::reordering_delay, 10},
          {&S::interlace_mode, 0},
          {&S::def_horizontal_size, 480},
          {&S::def_vertical_size, 272},
          {kFrameRate, 30},
          {&S::num_units_in_tick, 900000},
          {&S::num_reference_frames, 4}}},
        {{{&S::bit_rate_mode, 1},
          {&S::bit_rate, 20000001},
          {&S::max_bit_rate, 20000001},
          {&S::reordering_delay, 4},
          {&S::num_reference_frames, 4},
          {&S::b_slice_reference, 1},
          {&S::b_slice_pyramid, 1},
          {&S::video_pulldown_flag, 3}},
         {"C108 Sony PSP only allows CBR or VBR.", "C109 Sony PSP only allows avg. bit_rate up to 20000 kBits.",
          "C110 Sony PSP only allows max. bit_rate up to 20000 kBits.",
          "C111 Sony PSP does not allow B-frames as reference.",
          "C112 Sony PSP does not allow pyramidical B-frame encoding.", "C113 Sony PSP does not allow pulldown mode."},
         {{&S::bit_rate_mode, 2},
          {&S::bit_rate, 20000000},
          {&S::max_bit_rate, 20000000},
          {&S::b_slice_reference, 0},
          {&S::b_slice_pyramid, 0},
          {&S::video_pulldown_flag, 0}}},
        {{{&S::def_horizontal_size, 720}, {&S::def_vertical_size, 480}}, {}, {}},
    };
    // The automatic level keeps the general level rules from cutting the sizes and rates under
    // test. It draws no C101 here, although the same level draws C201 from the iPod rules.
    expect_repairs(changed(preset_record(TREL_PRESET_PSP), {{&S::level_id, 100}}), faults);
    // The device's VCL factors hold the buffer too.
    expect_repairs(preset_record(TREL_PRESET_PSP),
                   {{{{&S::bit_rate_buffer_size, 260000}},
                     {"C018 Level 1.3 does not allow bit_rate_buffer_size to be greater than 250000."},
                     {{&S::bit_rate_buffer_size, 250000}}}});
}

// Validation leaves the time base as the normalisation gave it, which is what trelVideoGetParSets goes by.
TEST(Validation, KeepsTheNormalisedTimeBase) {
    // 10962000 / 2700000 is 4.06 exactly. In the second row 250052 / 10000 is 25.0052: frame_rate
    // is set to 25 while the time base stays as it came, so the two differ slightly and the time
    // base is the one that counts.
    const std::vector<Fault> faults = {
        {{{kFrameRate, 4.06}}, {}, {{&S::time_scale, 10962000}, {&S::num_units_in_tick, 2700000}}},
        {{{kFrameRate, 0}, {&S::time_scale, 250052}, {&S::num_units_in_tick, 10000}}, {}, {{kFrameRate, 25}}},
    };
    expect_repairs(preset_record(TREL_PRESET_HIGH_DVD), faults);
}

// Records on which fix mode once went round in circles, or which passed and were then refused.
TEST(Validation, SettlesOnWhatIsCreated) {
    // Marks a case that keeps the flags of its preset, and so cannot itself be used as a set of
    // flags.
    constexpr std::uint32_t kPresetVui = ~0U;
    const struct {
        int video_type;
        bool pal;
        ApiChanges given;
        std::uint32_t vui_flags = kPresetVui;
    } cases[] = {
        // The players cap the level that the minimum-level mode raises.
        {TREL_PRESET_IPOD, true, {{&S::num_reference_frames, 16}}},
        {TREL_PRESET_IPOD, true, {{&S::search_range, 255}}},
        {TREL_PRESET_IPOD, true, {}, TREL_VUI_EXPLICIT | TREL_VUI_TIMING | TREL_VUI_VCL_HRD},
        {TREL_PRESET_PSP, true, {{&S::bit_rate_buffer_size, 3000000}}},
        {TREL_PRESET_IPOD,
         false,
         {{&S::def_vertical_size, 2305}, {&S::level_id, 22}, {&S::bit_rate_buffer_size, INT_MAX}}},
        // Too slow for four frames at the lowest rate in any buffer of the level.
        {TREL_PRESET_BASELINE,
         true,
         {{&S::level_id, 10}, {&S::def_horizontal_size, 176}, {&S::def_vertical_size, 144}, {kFrameRate, 0.01}}},
        {TREL_PRESET_BASELINE,
         true,
         {{&S::level_id, 10},
          {&S::def_horizontal_size, 176},
          {&S::def_vertical_size, 144},
          {kFrameRate, 0},
          {&S::time_scale, 25}}},
        {TREL_PRESET_BASELINE,
         true,
         {{&S::level_id, 10},
          {&S::def_horizontal_size, 176},
          {&S::def_vertical_size, 144},
          {kFrameRate, 0},
          {&S::time_scale, -1}}},
        {TREL_PRESET_BASELINE,
         true,
         {{&S::level_id, 100}, {&S::time_scale, -1}, {&S::num_units_in_tick, 169597}, {kFrameRate, -1}}},
        // Time bases beyond the ranges.
        {TREL_PRESET_MAIN, true, {{kFrameRate, 0}, {&S::num_units_in_tick, 30000000}}},
        {TREL_PRESET_MAIN, true, {{kFrameRate, 1e-9}}},
    };
    for (int row = 0; const auto& test : cases) {
        S settings = changed(preset_record(test.video_type, test.pal), test.given);
        if (test.vui_flags != kPresetVui) settings.vui_flags = test.vui_flags;
        SCOPED_TRACE(testing::Message() << "row " << row++);
        for (const std::uint32_t options : {TREL_CHECK_MINIMUM_LEVEL, 0U}) {
            // A fresh copy for each set of options, so that the second round does not start from a
            // record already repaired.
            S fixed = settings;
            int calls = 1;
            // The calls variable holds the number of the check that passed. If the first four do
            // not pass, it ends at 5, whatever the fifth returns, so the loop stops even on a
            // record that would go round for ever.
            while (check_api_settings(logging_resources, &fixed, TREL_CHECK_FIX | options) != TREL_CHECK_PASSED &&
                   calls <= 4) {
                ++calls;
            }
            EXPECT_LE(calls, 4) << "options " << options;
            // The cap of the device has to survive the option that raises levels; for other
            // presets the bound is 100, the number of the automatic level.
            EXPECT_LE(fixed.level_id, test.video_type == TREL_PRESET_IPOD  ? 13
                                      : test.video_type == TREL_PRESET_PSP ? 32
                                                                           : 100);
            // A record that passes must also be accepted on creation: the host makes its instance
            // from the very record that the check gave back.
            trelVideoInstance* const instance = trelVideoNew(logging_resources, &fixed);
            EXPECT_NE(instance, nullptr) << "options " << options;
            trelVideoFree(instance);
        }
    }
}

// Runs one check without repairs on its own copy and returns the error lines, summary included. It
// also expects the result of a failed check, so it is only for records with at least one error.
std::vector<std::string> errors_without_fix(S settings) {
    const MessageLog log;
    EXPECT_EQ(check_api_settings(logging_resources, &settings, 0), TREL_CHECK_FAILED);
    EXPECT_THAT(log.lines(Printer::Report), IsEmpty());
    return log.lines(Printer::Error);
}

TEST(Validation, GoesOnWithUnrepairedValuesWithoutFixMode) {
    using testing::StartsWith;
    // Nothing is repaired, so the same two fields break the profile rule first and then the rules
    // for the current configuration: two faults make five errors.
    EXPECT_THAT(
        errors_without_fix(changed(tiny(), {{&S::me_weighted_p_mode, 1}, {&S::me_weighted_b_mode, 1}})),
        ElementsAre(StartsWith("C012"), StartsWith("C012"),
                    "C047:H.264 Validation Error: weighted prediction is not allowed for current configuration.",
                    "C048:H.264 Validation Error: weighted bi-prediction is not allowed for current configuration.",
                    StartsWith("C048"), "C001:H.264 Validation Check: 5 error(s) found."));
    // An unknown profile has the factors of Baseline, and a scale or a time base out of range is reported only once.
    EXPECT_THAT(errors_without_fix(changed(tiny(), {{&S::profile_id, 1000}, {&S::max_bit_rate, 128000}})),
                ElementsAre(StartsWith("C012"), testing::EndsWith("greater than 76800."), StartsWith("C001")));
    // The frame_rate of 0 makes the check go by the bad time_scale; a frame rate in the record
    // would be used to replace the time base.
    EXPECT_THAT(errors_without_fix(changed(tiny(), {{&S::bit_rate_scale, 99}, {kFrameRate, 0}, {&S::time_scale, 0}})),
                ElementsAre(StartsWith("C011"), StartsWith("C011"), StartsWith("C001")));
    // A field is reported once, with the limit that the repair would hold it to.
    EXPECT_THAT(
        errors_without_fix(changed(progressive(), {{&S::def_horizontal_size, 1366}, {&S::def_vertical_size, 768}})),
        ElementsAre("C018:H.264 Validation Error: Level 3.1 does not allow frame_size to be greater than 3600.",
                    StartsWith("C001")));
    // 57 by 33 macroblocks are 1881, within the 3600 of a frame, but 60 such frames a second are
    // 112860, over 108000. Only the frame rate is reported, and the 56.80 named is a little lower
    // than 108000 / 1881, about 57.4.
    EXPECT_THAT(
        errors_without_fix(
            changed(progressive(), {{&S::def_horizontal_size, 912}, {&S::def_vertical_size, 528}, {kFrameRate, 60}})),
        ElementsAre("C023:H.264 Validation Error: Level 3.1 does not allow frame_rate to be greater than 56.80 for "
                    "current resolution.",
                    StartsWith("C001")));
}

TEST(Validation, RepairsOnlyTheSizeAndTheTimeBaseWithoutFixMode) {
    const S given = changed(
        interlaced(),
        {{&S::def_vertical_size, 0}, {&S::quant_pI, 99}, {&S::time_scale, 30000}, {&S::num_units_in_tick, 1001}});
    S settings = given;
    // Even without fix mode the record is written to, so a caller must not pass one that it needs
    // unchanged.
    EXPECT_EQ(validate_settings(logging_resources, &settings, 0), TREL_CHECK_FAILED);
    // The height becomes one macroblock, and the preset's frame rate wins over the 30000 / 1001
    // given: 27000000 / 1080000 = 25. quant_pI keeps its 99, as the call repairs no other kind of
    // field here.
    EXPECT_THAT(differences(settings, changed(given, {{&S::def_vertical_size, 16},
                                                      {&S::time_scale, 27000000},
                                                      {&S::num_units_in_tick, 1080000}})),
                IsEmpty());
}

TEST(Validation, SendsEachKindOfMessageToItsPrinter) {
    const MessageLog log;
    // Without a record there is nothing to count, so the single line comes with no C001 summary
    // after it.
    EXPECT_EQ(check_api_settings(logging_resources, nullptr, TREL_CHECK_FIX), TREL_CHECK_NO_SETTINGS);
    EXPECT_THAT(log.lines(Printer::Error), ElementsAre("C000:H.264 Validation Check: No settings given."));

    // An unknown video type only draws a warning; the quantiser of -1 is there to force the
    // adjustment that the report line announces.
    S settings = changed(interlaced(), {{&S::video_type, 17}, {&S::quant_pI, -1}});
    check_api_settings(logging_resources, &settings, TREL_CHECK_FIX);
    EXPECT_THAT(log.lines(Printer::Warning), ElementsAre("C031:H.264 Validation Warning: unknown video type 17."));
    EXPECT_THAT(log.lines(Printer::Report), ElementsAre("C002:H.264 Validation Check: parameters have been adjusted."));
}

TEST(Validation, PrintsToStandardOutputWithoutPrinters) {
    // The level comes first in this list but last among the errors, since the rule between the two
    // quantisers reports before those of the level.
    S settings = changed(interlaced(), {{&S::level_id, 33}, {&S::min_quant, 45}, {&S::max_quant, 40}});
    testing::internal::CaptureStdout();
    // With no resources there are no printers, and errors, summary and report all go to the same
    // output, one to a line, with the report last.
    check_api_settings(nullptr, &settings, TREL_CHECK_FIX);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "C051:H.264 Validation Error: min_quant must be less or equal than max_quant.\n"
              "C016:H.264 Validation Error: Level 3.3 is undefined.\n"
              "C001:H.264 Validation Check: 2 error(s) found.\n"
              "C002:H.264 Validation Check: parameters have been adjusted.\n");
}

}  // namespace
}  // namespace trelvideo::test
