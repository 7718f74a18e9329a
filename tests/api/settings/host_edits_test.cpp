// Presets edited the way hosts edit them, repaired by fix mode and then created, and within the level that their
// sequence parameter set names. A short fixed range of seeds runs with the other tests; TRELVIDEO_HOST_EDITS_FIRST
// and TRELVIDEO_HOST_EDITS_COUNT choose any range, and TRELVIDEO_HOST_EDITS_CODED how many of the records of the
// wider edits in every thousand are also coded.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/clip.h"
#include "support/dice.h"
#include "support/level_model.h"
#include "support/messages.h"
#include "support/reconstruction.h"
#include "support/session.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

// Used when TRELVIDEO_HOST_EDITS_COUNT does not set a number; each seed is then tried in all three
// modes.
constexpr int kSeeds = 2000;
// The call that finds nothing is counted too, so a record has three calls for its repairs and must
// pass on the fourth.
constexpr int kFixCallsAllowed = 4;
constexpr int kPatience = 12;  // fix calls after which a record counts as never settling

// Spread evenly over the number of significant bits, from 0 to 2^31 - 1.
int any_magnitude(Dice& dice) {
    // The bit count is drawn first, so small values come up as often as huge ones: 5 bits give 16
    // to 31, and 31 bits give 2^30 to 2^31 - 1.
    const int bits = dice.between(0, 31);
    if (bits == 0) return 0;
    // The upper bound is worked out in 64 bits because at 31 bits the shift gives 2^31, which an
    // int cannot hold before the 1 is taken off.
    return dice.between(1 << (bits - 1), static_cast<int>((std::int64_t{1} << bits) - 1));
}

void edit_size(Dice& dice, S& settings) {
    // The list has sizes on and just past a macroblock edge, such as 16 and 17; the free draw goes
    // down to 1 and beyond 4096.
    settings.def_horizontal_size =
        dice.one_in(2) ? dice.one_of({16, 17, 33, 176, 320, 352, 480, 640, 720, 1280, 1366, 1440, 1920, 2048, 4096})
                       : dice.between(1, 4200);
    settings.def_vertical_size = dice.one_in(2)
                                     ? dice.one_of({16, 144, 240, 288, 480, 576, 720, 768, 800, 1080, 1088, 2304})
                                     : dice.between(1, 2400);
}

void edit_level(Dice& dice, S& settings) {
    settings.level_id = dice.one_of({0, 9, 10, 11, 12, 13, 16, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 100});
}

void edit_profile(Dice& dice, S& settings) {
    // Listing 1 and 3 twice gives them more weight in the draw.
    settings.profile_id = dice.one_of({-1, 0, 1, 1, 2, 3, 3, 7});
}

void edit_picture_structure(Dice& dice, S& settings) {
    // One draw in eight leaves the usual 0 to 2 on either side, so that fix mode also meets values
    // just out of range.
    settings.interlace_mode = dice.one_in(8) ? dice.one_of({-1, 3}) : dice.between(0, 2);
    settings.frame_mbs_mode = dice.between(0, 1);
    if (dice.one_in(4)) settings.video_pulldown_flag = dice.between(0, 6);
}

void edit_b_pictures(Dice& dice, S& settings) {
    settings.reordering_delay = dice.between(1, 12);
    // Follows from the delay, so these two fields agree whenever this edit runs. The three flags
    // below are drawn freely and may be set even with a delay of 1, where no B slices are used.
    settings.use_b_slices = settings.reordering_delay > 1;
    settings.b_slice_reference = dice.between(0, 1);
    settings.b_slice_pyramid = dice.between(0, 1);
    settings.adaptive_b_frames = dice.between(0, 1);
}

void edit_references(Dice& dice, S& settings) {
    // Runs past 16, the most reference frames that H.264 allows.
    settings.num_reference_frames = dice.between(0, 18);
    if (dice.one_in(2)) settings.search_range = dice.between(0, 1100);
}

void edit_rates(Dice& dice, S& settings) {
    settings.bit_rate_mode = dice.between(0, 2);
    settings.bit_rate = dice.one_in(16) ? -dice.between(1, 100) : any_magnitude(dice);
    // Half the time the peak equals the rate; otherwise it is drawn on its own and may well lie
    // below it.
    settings.max_bit_rate = dice.one_in(2) ? any_magnitude(dice) : settings.bit_rate;
    if (dice.one_in(4)) {
        // The scales are four-bit fields in the H.264 HRD syntax, so -1 and 16 are the nearest
        // values that cannot be written.
        settings.bit_rate_scale = dice.between(-1, 16);
        settings.cpb_size_scale = dice.between(-1, 16);
    }
}

void edit_buffer(Dice& dice, S& settings) {
    settings.vbv_buffer_units = dice.one_in(8) ? dice.one_of({-1, 3}) : dice.between(0, 2);
    // Size, fullness and target are drawn independently, so a fullness may be far larger than the
    // buffer it describes.
    settings.bit_rate_buffer_size = any_magnitude(dice);
    settings.vbv_buffer_fullness = dice.one_in(8) ? -1 : any_magnitude(dice);
    settings.vbv_buffer_fullness_trg = dice.one_in(8) ? -1 : any_magnitude(dice);
}

void edit_frame_rate(Dice& dice, S& settings) {
    // Only the rate changes here; the time base stays as the preset left it and may disagree.
    settings.frame_rate = dice.one_of(
        {1.0, 5.0, 12.5, 15.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0, 100.0, 120.0, 172.0, 200.0, 1000.0});
}

void edit_slices(Dice& dice, S& settings) {
    // Up to 200 slices can be asked of a picture with a single macroblock row, since the size is
    // not consulted.
    settings.slice_arg = dice.one_in(2) ? dice.between(0, 8) : dice.between(0, 200);
}

using Edit = void (*)(Dice&, S&);
// The edits draw in this order from one shared Dice, so adding, removing or moving an entry
// changes the records that existing seeds stand for.
constexpr std::array kEdits = {edit_size,       edit_level, edit_profile, edit_picture_structure, edit_b_pictures,
                               edit_references, edit_rates, edit_buffer,  edit_frame_rate,        edit_slices};

S edited_preset(Dice& dice) {
    S settings;
    // Has to come before the edits, since settings starts uninitialised. The combined preset lies
    // outside the draw of 0 to 16 and gets a share of its own, close to that of each of those
    // seventeen numbers.
    trelVideoDefaults(&settings, dice.one_in(17) ? TREL_PRESET_HD_DVD_AND_BD_MV : dice.between(0, 16),
                      dice.between(0, 1));
    for (const Edit edit : kEdits) {
        // Each edit is an even chance, so records range from an untouched preset to one with every
        // group of fields changed.
        if (dice.one_in(2)) edit(dice, settings);
    }
    return settings;
}

// The wider edits: any frame rate from 0.001 to 1000, or a time base of the host's own.
void edit_frame_rate_widely(Dice& dice, S& settings) {
    if (dice.one_in(3)) {
        // A rate that is not positive makes the normalisation look to the time base instead, so
        // the two fields drawn next decide the rate, or fail to when they are zero or negative.
        settings.frame_rate = dice.one_of({0.0, -1.0});
        settings.time_scale =
            dice.one_in(2) ? dice.one_of({-1, 0, 1, 25, 30000, 60000, 90000, 27000000, 30000000}) : any_magnitude(dice);
        settings.num_units_in_tick = dice.one_in(2)
                                         ? dice.one_of({-1, 0, 1, 1001, 1080000, 169597, 3325123, 27000000, 30000000})
                                         : any_magnitude(dice);
    } else if (dice.one_in(2)) {
        // The exponent is drawn evenly from -3 to 3, so each power of ten gets the same share: a
        // draw of 15000 gives 10^1.5, about 31.6 frames a second.
        settings.frame_rate = std::pow(10.0, dice.between(-30000, 30000) / 10000.0);
    } else {
        edit_frame_rate(dice, settings);
    }
}

void edit_quantiser_limits(Dice& dice, S& settings) {
    // For 8-bit video the H.264 quantiser runs from 0 to 51, so both ends can fall outside. Half
    // the draws keep the maximum at or above the minimum; the others may put them the wrong way
    // round.
    settings.min_quant = dice.between(-2, 54);
    settings.max_quant = dice.one_in(2) ? dice.between(settings.min_quant, 54) : dice.between(-2, 54);
}

void edit_vui(Dice& dice, S& settings) {
    settings.vui_flags = dice.one_in(2) ? dice.one_of({0, 1, 0x41, 0xC1, 0x141, 0x1C1, 0x101, 0x80, 0x100, 0x7FF})
                                        : dice.between(0, 0x7FF);
}

void edit_search_range(Dice& dice, S& settings) {
    // Mostly powers of two and the values one below them, where a limit that is off by one would
    // show.
    settings.search_range = dice.one_of({-1, 0, 1, 16, 63, 64, 127, 128, 255, 256, 511, 512, 2048});
}

// The order matters beyond the dice: edit_search_range follows edit_references, so its value wins
// when both run. edit_frame_rate has no entry because edit_frame_rate_widely calls it for a share
// of its draws.
constexpr std::array kWiderEdits = {edit_size,
                                    edit_level,
                                    edit_profile,
                                    edit_picture_structure,
                                    edit_b_pictures,
                                    edit_references,
                                    edit_rates,
                                    edit_buffer,
                                    edit_slices,
                                    edit_vui,
                                    edit_quantiser_limits,
                                    edit_search_range,
                                    edit_frame_rate_widely};

// One in four is a device preset, whose rules cap the level.
S widely_edited_preset(Dice& dice) {
    // The device presets take a quarter of the records; the one in 17 applies to the remaining
    // three quarters.
    const int video_type = dice.one_in(4)    ? dice.one_of({TREL_PRESET_IPOD, TREL_PRESET_PSP})
                           : dice.one_in(17) ? TREL_PRESET_HD_DVD_AND_BD_MV
                                             : dice.between(0, 16);
    S settings;
    trelVideoDefaults(&settings, video_type, dice.between(0, 1));
    for (const Edit edit : kWiderEdits) {
        if (dice.one_in(2)) edit(dice, settings);
    }
    return settings;
}

// Pictures of a few macroblock rows or columns, whose sides bound the level before their size does.
void edit_flat_or_tall_size(Dice& dice, S& settings) {
    // H.264 limits each side to sqrt(MaxFS * 8) macroblocks. A picture of 1584x16 has only 99
    // macroblocks, far below level 2.1's 792 for a frame, yet its 99 columns exceed that level's
    // limit of about 79.
    const int long_side =
        dice.one_in(2) ? dice.one_of({720, 1280, 1584, 1852, 1920, 2048, 4096}) : dice.between(16, 4096);
    const int short_side = dice.one_in(2) ? dice.one_of({16, 32, 48, 64}) : dice.between(16, 64);
    const bool tall = dice.one_in(2);
    settings.def_horizontal_size = tall ? short_side : long_side;
    settings.def_vertical_size = tall ? long_side : short_side;
}

// Rates where a level's macroblocks a second run out for the picture: MaxMBPS / frame size and a little either side,
// at that level or another, and rates that once slipped past the limit by rounding.
void edit_rate_at_level_edge(Dice& dice, S& settings) {
    if (dice.one_in(3)) {
        settings.frame_rate = dice.one_of({10.0, 18.575, 18.6, 77.944, 120.0, 172.0, 240.0});
        // Leaves the level as it was, so these rates meet whatever level the earlier edits chose.
        return;
    }
    constexpr int kMbSide = 16;
    const std::span<const LevelRow> levels = table_a1();
    const LevelRow& row = levels[dice.between(0, static_cast<int>(levels.size()) - 1)];
    // The size may still be out of range, as edit_size draws from 1 to 4200, so the edge is worked
    // out for the clamped size, rounded up to whole macroblocks: 1852 wide gives 116 columns.
    const int columns = (std::clamp(settings.def_horizontal_size, 16, 4096) + kMbSide - 1) / kMbSide;
    const int rows = (std::clamp(settings.def_vertical_size, 16, 2304) + kMbSide - 1) / kMbSide;
    // For 1920x1080 at level 4.0 this is 245760 / (120 * 68), about 30.118 frames a second.
    const double edge = static_cast<double>(row.max_mbps) / (columns * rows);
    settings.frame_rate = edge + dice.one_of({-0.05, -0.01, -0.001, -0.0001, 0.0, 0.0001, 0.001, 0.01, 0.05});
    // Half the time the record names the level whose edge was used; otherwise the rate is at the
    // edge of one level while the record may name another.
    if (dice.one_in(2)) settings.level_id = row.level;
}

// The wider edits, with pictures and rates at the edges of the levels more often.
S edited_to_level_edges(Dice& dice) {
    S settings = widely_edited_preset(dice);
    // The size must be settled before the rate, because edit_rate_at_level_edge divides by the
    // picture's macroblocks.
    if (!dice.one_in(3)) edit_flat_or_tall_size(dice, settings);
    if (!dice.one_in(3)) edit_rate_at_level_edge(dice, settings);
    // Comes last and may replace the level that the rate was fitted to, or leave the choice to the
    // engine with the automatic level.
    if (dice.one_in(3)) settings.level_id = dice.one_of({10, 20, 21, 30, 31, 41, 51, TREL_LEVEL_AUTOMATIC});
    return settings;
}

std::string describe(const S& settings) {
    std::ostringstream text;
    // The default of six digits would hide the small offsets from a level's edge: 30.11765 and
    // 30.11764 would both print as 30.1176.
    text.precision(10);
    // std::hex stays in force until std::dec, which must come before the slice count or that would
    // be printed in hexadecimal too.
    text << "video_type=" << settings.video_type << " size=" << settings.def_horizontal_size << 'x'
         << settings.def_vertical_size << " profile=" << settings.profile_id << " level=" << settings.level_id
         << " interlace=" << settings.interlace_mode << " frame_mbs=" << settings.frame_mbs_mode
         << " pulldown=" << settings.video_pulldown_flag << " delay=" << settings.reordering_delay
         << " ref_b=" << settings.b_slice_reference << " pyramid=" << settings.b_slice_pyramid
         << " refs=" << settings.num_reference_frames << " search=" << settings.search_range
         << " mode=" << settings.bit_rate_mode << " rate=" << settings.bit_rate << '/' << settings.max_bit_rate
         << " scales=" << settings.bit_rate_scale << '/' << settings.cpb_size_scale
         << " buffer=" << settings.bit_rate_buffer_size << " units=" << settings.vbv_buffer_units
         << " fullness=" << settings.vbv_buffer_fullness << '/' << settings.vbv_buffer_fullness_trg
         << " fps=" << settings.frame_rate << " time_base=" << settings.time_scale << '/' << settings.num_units_in_tick
         << " quant=" << settings.min_quant << ".." << settings.max_quant << " vui=0x" << std::hex << settings.vui_flags
         << std::dec << " slices=" << settings.slice_arg;
    return text.str();
}

// How a host passes the minimum level: never, with the first fix call only, or with every fix call.
enum Mode { LevelAsGiven, MinimumLevel, MinimumLevelOnEveryCall, kModes };

// Indexed by Mode, so the names must keep the order of the enumerators. A name left out would
// still compile, as a null pointer.
constexpr std::array<const char*, kModes> kModeNames = {"level as given", "minimum level on the first call",
                                                        "minimum level on every call"};
constexpr std::array kAllModes = {LevelAsGiven, MinimumLevel, MinimumLevelOnEveryCall};

// Calls are counted from 1. The plain check in try_record also passes 1, so it asks for the
// minimum level in both modes that use it.
std::uint32_t options_of_call(Mode mode, int call) {
    const bool minimum_level = mode == MinimumLevelOnEveryCall || (mode == MinimumLevel && call == 1);
    return minimum_level ? TREL_CHECK_MINIMUM_LEVEL : 0;
}

// The number of fix calls until one finds nothing.
int fix_calls(S& settings, Mode mode) {
    // Each call works on the record as the one before left it, so repairs add up in settings. A
    // record that needs none returns 1.
    for (int call = 1; call <= kPatience; ++call) {
        const std::uint32_t options = TREL_CHECK_FIX | options_of_call(mode, call);
        if (trelVideoChkSettings(logging_resources, &settings, options, 0) == TREL_CHECK_PASSED) return call;
    }
    // One more than any real count, which is how try_record tells a record that never settled from
    // one that passed on the last call.
    return kPatience + 1;
}

// The enumerators index kFailureNames and the tables in Tally, so a new kind goes before
// kFailureKinds and needs its name at the same place in the list.
enum Failure {
    SettlesLate,
    NeverSettles,
    PassedNotCreated,
    PassedWithoutParameterSets,
    OtherParameterSetsCoded,
    BeyondFrameSize,
    BeyondSides,
    BeyondMbRate,
    OtherRateCoded,
    kFailureKinds
};

constexpr std::array<const char*, kFailureKinds> kFailureNames = {
    "settles only after the fourth fix call",
    "never settles",
    "passes and is not created",
    "passes and gets no parameter sets",
    "codes other parameter sets than it is given",
    "passes with more macroblocks a frame than its level allows, or without a level that can be read",
    "passes with a side longer than its level allows",
    "passes with more macroblocks or frames a second than its level allows",
    "passes and is coded at another frame rate than the check passed"};

// Counts each record once for each kind of failure and schedule, however often it shows it.
struct Tally {
    // Indexed by mode first and then by kind of failure, like last_seeds.
    std::array<std::array<int, kFailureKinds>, kModes> counts{};
    // Starts at -1, which is no seed of the default range; starting at 0 would make the first
    // failure of seed 0 look already counted.
    std::array<std::array<int, kFailureKinds>, kModes> last_seeds = [] {
        std::array<std::array<int, kFailureKinds>, kModes> none;
        for (auto& seeds : none) seeds.fill(-1);
        return none;
    }();
    std::vector<std::string> examples;

    void add(Failure failure, int seed, Mode mode, const S& settings, const std::string& detail = {}) {
        constexpr int kExamplesShown = 12;
        // Stores this seed and compares it with the one stored before. If seed 7 shows the same
        // fault in the plain check and again after fixing, the second call finds 7 and returns.
        // This relies on all the calls for one seed coming before those for the next.
        if (std::exchange(last_seeds[mode][failure], seed) == seed) return;
        // The limit of twelve examples holds for each kind in each mode; the count goes on rising
        // after it is reached.
        if (counts[mode][failure]++ < kExamplesShown) {
            examples.push_back("seed " + std::to_string(seed) + " (" + kModeNames[mode] +
                               "): " + kFailureNames[failure] + ": " + describe(settings) + detail);
        }
    }

    // Examples come first, each as a failure of its own, then the totals, which must all be 0. The
    // count of records serves only the message.
    void report(int count, const std::vector<Mode>& modes) const {
        for (const std::string& example : examples) ADD_FAILURE() << example;
        for (const Mode mode : modes) {
            for (int kind = 0; kind < kFailureKinds; ++kind) {
                EXPECT_EQ(counts[mode][kind], 0)
                    << kFailureNames[kind] << ", " << kModeNames[mode] << ", of " << count << " records";
            }
        }
    }
};

// A stream that the settings passed are coded into names a level whose limits its picture keeps, with the time base
// that the check passed.
void expect_within_level(const S& settings, std::span<const std::uint8_t> stream, int seed, Mode mode, Tally& tally,
                         const char* where) {
    const StreamLevelFaults faults = stream_level_faults(settings, stream);
    const std::string detail = std::string("; ") + where + ": " + faults.detail;
    // A stream whose level cannot be read is counted here too, so that it does not pass for one
    // within its limits.
    if (faults.frame_size || faults.unreadable) tally.add(BeyondFrameSize, seed, mode, settings, detail);
    if (faults.sides) tally.add(BeyondSides, seed, mode, settings, detail);
    if (faults.mb_rate) tally.add(BeyondMbRate, seed, mode, settings, detail);
    if (faults.other_rate) tally.add(OtherRateCoded, seed, mode, settings, detail);
}

// Whatever validation passes, creation accepts, within its level.
void expect_creatable(const S& settings, int seed, Mode mode, Tally& tally) {
    // Does not return, so a record that cannot be created still has its parameter sets examined
    // and may be tallied for both.
    if (!instance_is_made(settings)) tally.add(PassedNotCreated, seed, mode, settings);
    const Bytes parameter_sets = exported_parameter_sets(settings);
    // Empty parameter sets name no level, so there is nothing left to compare.
    if (parameter_sets.empty()) return tally.add(PassedWithoutParameterSets, seed, mode, settings);
    expect_within_level(settings, parameter_sets, seed, mode, tally, "parameter sets");
}

// The record that passes, if any.
std::optional<S> try_record(const S& record, int seed, Mode mode, Tally& tally) {
    // The plain check and the fix calls each get a copy of their own, so that both start from the
    // record as the host edited it.
    S checked = record;
    // A refusal here is no failure, as the edits may well have broken the record. Only a pass
    // makes a promise that creation then has to keep.
    if (trelVideoChkSettings(logging_resources, &checked, options_of_call(mode, 1), 0) == TREL_CHECK_PASSED) {
        expect_creatable(checked, seed, mode, tally);
    }
    S fixed = record;
    const int calls = fix_calls(fixed, mode);
    if (calls > kPatience) {
        // Tallies the record as edited rather than as repaired, since that is the input that shows
        // the trouble. expect_creatable reports the record that passed instead.
        tally.add(NeverSettles, seed, mode, record);
        return std::nullopt;
    }
    if (calls > kFixCallsAllowed) tally.add(SettlesLate, seed, mode, record);
    // Records that settled late are still held to creation and to their level.
    expect_creatable(fixed, seed, mode, tally);
    return fixed;
}

TEST(HostEdits, SettleWithinFourFixCallsAndCreate) {
    // All the tests here read the same two variables, so a chosen range applies to each of them. A
    // single reported seed can be run alone by making it the first, with a count of 1.
    const int first = environment_number("TRELVIDEO_HOST_EDITS_FIRST", 0);
    const int count = environment_number("TRELVIDEO_HOST_EDITS_COUNT", kSeeds);
    Tally tally;
    for (int seed = first; seed < first + count; ++seed) {
        // A fresh Dice for each seed makes its record independent of the seeds run before it.
        Dice dice(seed);
        const S record = edited_preset(dice);
        for (const Mode mode : kAllModes) try_record(record, seed, mode, tally);
    }
    tally.report(count, {kAllModes.begin(), kAllModes.end()});
}

constexpr int kCodedFrames = 3;
// Compared with width times height, so 720x576 is still coded while 1280x720, with 921600 samples,
// is passed over.
constexpr int kLargestCodedSamples = 720 * 576;

// A few frames of a record that passed, with its parameter sets in the stream.
void code_sample(S settings, int seed, Mode mode, Tally& tally, std::vector<Encoded>& coded) {
    if (settings.def_horizontal_size * settings.def_vertical_size > kLargestCodedSamples) return;
    // Set before the parameter sets are exported, so that the export and the encoder work from the
    // same record and their bytes can be compared.
    settings.stream_type = TREL_STREAM_WITH_PARAMETER_SETS;
    const Bytes parameter_sets = exported_parameter_sets(settings);
    Encoded encoded;
    try {
        encoded = encode(settings, make_clip(Content::Motion, settings.def_horizontal_size, settings.def_vertical_size,
                                             kCodedFrames, seed));
    } catch (const std::runtime_error& error) {
        // Reported directly and not through the tally, so these failures are neither capped nor
        // merged. Returning lets the remaining seeds go on.
        ADD_FAILURE() << "seed " << seed << " (" << kModeNames[mode] << ") is not coded: " << error.what();
        return;
    }
    if (!carries_exactly(encoded.stream, parameter_sets)) tally.add(OtherParameterSetsCoded, seed, mode, settings);
    expect_within_level(settings, encoded.stream, seed, mode, tally, "coded stream");
    // Decoding waits until every seed has run, so the streams are kept along with the settings
    // that made them.
    coded.push_back(std::move(encoded));
}

using Generator = S (*)(Dice&);

// Settles the records of `generator` on every schedule, and codes a few of them.
void settle_and_code(Generator generator, int default_count) {
    const int first = environment_number("TRELVIDEO_HOST_EDITS_FIRST", 0);
    const int count = environment_number("TRELVIDEO_HOST_EDITS_COUNT", default_count);
    // Counts seeds in each thousand, not streams: with 4, seeds 0 to 3 and 1000 to 1003 qualify,
    // and those that are too large or never settle give no stream.
    const int coded_per_thousand = environment_number("TRELVIDEO_HOST_EDITS_CODED", 4);
    Tally tally;
    std::vector<Encoded> coded;
    for (int seed = first; seed < first + count; ++seed) {
        Dice dice(seed);
        const S record = generator(dice);
        for (const Mode mode : kAllModes) {
            const std::optional<S> passed = try_record(record, seed, mode, tally);
            // The last condition picks one mode for each seed, so a seed is coded at most once and
            // the modes take turns: seeds 0, 1, 2 and 3 use modes 0, 1, 2 and 0.
            if (passed && seed % 1000 < coded_per_thousand && mode == seed % kModes) {
                code_sample(*passed, seed, mode, tally, coded);
            }
        }
    }
    tally.report(count, {kAllModes.begin(), kAllModes.end()});
    // The index moves in step with the results, which are taken to come in the order of `coded`,
    // so that a failure is described with its own settings.
    for (std::size_t i = 0; const testing::AssertionResult& result : each_decodes_to_reconstruction(coded)) {
        EXPECT_TRUE(result) << describe(coded[i++].settings);
    }
}

TEST(HostEdits, SettleWiderEditsOnEveryScheduleAndCodeWhatIsExported) {
    // Reaches into a second thousand, so by default eight seeds qualify for coding instead of
    // four.
    constexpr int kWiderSeeds = 1500;
    settle_and_code(widely_edited_preset, kWiderSeeds);
}

// Flat and tall pictures and rates at the edges of the levels pass only within the level that their stream names.
TEST(HostEdits, SettleEditsAtLevelEdgesWithinTheLevelTheStreamNames) {
    constexpr int kEdgeSeeds = 1500;
    // Uses the same seed numbers as the wider edits, but its generator draws further from the dice
    // after them, so a seed reported by one test does not stand for the same record in the other.
    settle_and_code(edited_to_level_edges, kEdgeSeeds);
}

}  // namespace
}  // namespace trelvideo::test
