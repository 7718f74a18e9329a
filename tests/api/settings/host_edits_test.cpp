// Presets edited the way hosts edit them, repaired by fix mode and then created. A short fixed range of seeds runs
// with the other tests; TRELVIDEO_HOST_EDITS_FIRST and TRELVIDEO_HOST_EDITS_COUNT choose any range.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/dice.h"
#include "support/messages.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

constexpr int kSeeds = 2000;
constexpr int kFixCallsAllowed = 4;
constexpr int kPatience = 12;  // fix calls after which a record counts as never settling

int environment_number(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::stoi(text) : fallback;
}

// Spread evenly over the number of significant bits, from 0 to 2^31 - 1.
int any_magnitude(Dice& dice) {
    const int bits = dice.between(0, 31);
    if (bits == 0) return 0;
    return dice.between(1 << (bits - 1), static_cast<int>((std::int64_t{1} << bits) - 1));
}

void edit_size(Dice& dice, S& settings) {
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
    settings.profile_id = dice.one_of({-1, 0, 1, 1, 2, 3, 3, 7});
}

void edit_picture_structure(Dice& dice, S& settings) {
    settings.interlace_mode = dice.one_in(8) ? dice.one_of({-1, 3}) : dice.between(0, 2);
    settings.frame_mbs_mode = dice.between(0, 1);
    if (dice.one_in(4)) settings.video_pulldown_flag = dice.between(0, 6);
}

void edit_b_pictures(Dice& dice, S& settings) {
    settings.reordering_delay = dice.between(1, 12);
    settings.use_b_slices = settings.reordering_delay > 1;
    settings.b_slice_reference = dice.between(0, 1);
    settings.b_slice_pyramid = dice.between(0, 1);
    settings.adaptive_b_frames = dice.between(0, 1);
}

void edit_references(Dice& dice, S& settings) {
    settings.num_reference_frames = dice.between(0, 18);
    if (dice.one_in(2)) settings.search_range = dice.between(0, 1100);
}

void edit_rates(Dice& dice, S& settings) {
    settings.bit_rate_mode = dice.between(0, 2);
    settings.bit_rate = dice.one_in(16) ? -dice.between(1, 100) : any_magnitude(dice);
    settings.max_bit_rate = dice.one_in(2) ? any_magnitude(dice) : settings.bit_rate;
    if (dice.one_in(4)) {
        settings.bit_rate_scale = dice.between(-1, 16);
        settings.cpb_size_scale = dice.between(-1, 16);
    }
}

void edit_buffer(Dice& dice, S& settings) {
    settings.vbv_buffer_units = dice.one_in(8) ? dice.one_of({-1, 3}) : dice.between(0, 2);
    settings.bit_rate_buffer_size = any_magnitude(dice);
    settings.vbv_buffer_fullness = dice.one_in(8) ? -1 : any_magnitude(dice);
    settings.vbv_buffer_fullness_trg = dice.one_in(8) ? -1 : any_magnitude(dice);
}

void edit_frame_rate(Dice& dice, S& settings) {
    settings.frame_rate = dice.one_of(
        {1.0, 5.0, 12.5, 15.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0, 100.0, 120.0, 172.0, 200.0, 1000.0});
}

void edit_slices(Dice& dice, S& settings) {
    settings.slice_arg = dice.one_in(2) ? dice.between(0, 8) : dice.between(0, 200);
}

using Edit = void (*)(Dice&, S&);
constexpr std::array kEdits = {edit_size,       edit_level, edit_profile, edit_picture_structure, edit_b_pictures,
                               edit_references, edit_rates, edit_buffer,  edit_frame_rate,        edit_slices};

S edited_preset(Dice& dice) {
    S settings;
    trelVideoDefaults(&settings, dice.one_in(17) ? TREL_PRESET_HD_DVD_AND_BD_MV : dice.between(0, 16),
                      dice.between(0, 1));
    for (const Edit edit : kEdits) {
        if (dice.one_in(2)) edit(dice, settings);
    }
    return settings;
}

std::string describe(const S& settings) {
    std::ostringstream text;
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
         << " fps=" << settings.frame_rate << " slices=" << settings.slice_arg;
    return text.str();
}

// The number of fix calls until one finds nothing, the first of them with `first_options` besides fix mode.
int fix_calls(S& settings, std::uint32_t first_options) {
    for (int call = 1; call <= kPatience; ++call) {
        const std::uint32_t options = TREL_CHECK_FIX | (call == 1 ? first_options : 0);
        if (trelVideoChkSettings(logging_resources, &settings, options, 0) == TREL_CHECK_PASSED) return call;
    }
    return kPatience + 1;
}

bool created(const S& settings) {
    trelVideoInstance* const instance = trelVideoNew(logging_resources, &settings);
    trelVideoFree(instance);
    return instance != nullptr;
}

bool given_parameter_sets(S settings) {
    std::array<std::uint8_t, TREL_PARAMETER_SETS_MAX_SIZE> buffer{};
    std::uint32_t size = 0;
    return trelVideoGetParSets(logging_resources, &settings, buffer.data(), &size) == TREL_OK;
}

enum Failure { SettlesLate, NeverSettles, PassedNotCreated, PassedWithoutParameterSets, kFailureKinds };

constexpr std::array<const char*, kFailureKinds> kFailureNames = {"settles only after the fourth fix call",
                                                                  "never settles", "passes and is not created",
                                                                  "passes and gets no parameter sets"};

enum Mode { LevelAsGiven, MinimumLevel, kModes };

constexpr std::array<const char*, kModes> kModeNames = {"level as given", "minimum level"};

struct Tally {
    std::array<std::array<int, kFailureKinds>, kModes> counts{};
    std::vector<std::string> examples;

    void add(Failure failure, int seed, Mode mode, const S& settings) {
        constexpr int kExamplesShown = 12;
        if (counts[mode][failure]++ < kExamplesShown) {
            examples.push_back("seed " + std::to_string(seed) + " (" + kModeNames[mode] +
                               "): " + kFailureNames[failure] + ": " + describe(settings));
        }
    }
};

// Whatever validation passes, creation accepts.
void expect_creatable(const S& settings, int seed, Mode mode, Tally& tally) {
    if (!created(settings)) tally.add(PassedNotCreated, seed, mode, settings);
    if (!given_parameter_sets(settings)) tally.add(PassedWithoutParameterSets, seed, mode, settings);
}

void try_record(const S& record, int seed, Mode mode, Tally& tally) {
    const std::uint32_t options = mode == MinimumLevel ? TREL_CHECK_MINIMUM_LEVEL : 0;
    S checked = record;
    if (trelVideoChkSettings(logging_resources, &checked, options, 0) == TREL_CHECK_PASSED) {
        expect_creatable(checked, seed, mode, tally);
    }
    S fixed = record;
    const int calls = fix_calls(fixed, options);
    if (calls > kPatience) {
        tally.add(NeverSettles, seed, mode, record);
        return;
    }
    if (calls > kFixCallsAllowed) tally.add(SettlesLate, seed, mode, record);
    expect_creatable(fixed, seed, mode, tally);
}

TEST(HostEdits, SettleWithinFourFixCallsAndCreate) {
    const int first = environment_number("TRELVIDEO_HOST_EDITS_FIRST", 0);
    const int count = environment_number("TRELVIDEO_HOST_EDITS_COUNT", kSeeds);
    Tally tally;
    for (int seed = first; seed < first + count; ++seed) {
        Dice dice(seed);
        const S record = edited_preset(dice);
        for (const Mode mode : {LevelAsGiven, MinimumLevel}) try_record(record, seed, mode, tally);
    }
    for (const std::string& example : tally.examples) ADD_FAILURE() << example;
    for (const Mode mode : {LevelAsGiven, MinimumLevel}) {
        for (int kind = 0; kind < kFailureKinds; ++kind) {
            EXPECT_EQ(tally.counts[mode][kind], 0)
                << kFailureNames[kind] << ", " << kModeNames[mode] << ", of " << count << " records";
        }
    }
}

}  // namespace
}  // namespace trelvideo::test
