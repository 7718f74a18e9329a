/*
 * Holds the settings to what two players can play, with one table of rules for each, chosen by
 * video_type. A rule is plain data: a message, a test, a repair and, where the message names a
 * computed limit, a function for that number. Templates build the common kinds of rule.
 * check_rules walks a table from top to bottom and repairs a broken rule only when Findings asks
 * for it, so a later rule sees what earlier repairs have left.
 */
#include "api/settings/device_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "api/settings/frame_rate.h"
#include "api/settings/level_checks.h"
#include "api/settings/level_tables.h"
#include "engine/params/level_choice.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;
using Field = std::int32_t Settings::*;

// The members are plain function pointers, so a lambda given here cannot capture anything; fields
// and bounds therefore come in as template arguments. `message_argument` stays null for a message
// without a number.
struct DeviceRule {
    const char* message;
    bool (*is_broken)(const Settings&);
    void (*repair)(Settings&);
    int (*message_argument)(const Settings&) = nullptr;
};

template <Field kField, int kValue>
void set_field(Settings& settings) {
    settings.*kField = kValue;
}

template <Field kField, int kBound>
bool exceeds(const Settings& settings) {
    return settings.*kField > kBound;
}

// A larger value is cut to the bound and a smaller one passes: with a bound of 4, 6 becomes 4 and
// 2 stays.
template <Field kField, int kHighest>
constexpr DeviceRule at_most(const char* message) {
    return {message, exceeds<kField, kHighest>, set_field<kField, kHighest>};
}

// Any other value is repaired to the first.
template <Field kField, int kFirst, int... kOthers>
constexpr DeviceRule one_of(const char* message) {
    // Broken only when the field differs from every listed value. With no others listed the fold
    // leaves just the first comparison.
    const auto is_broken = [](const Settings& settings) {
        return ((settings.*kField != kFirst) && ... && (settings.*kField != kOthers));
    };
    return {message, is_broken, set_field<kField, kFirst>};
}

// Both devices play up to this many frames per second.
constexpr int kHighestRate = 30;

constexpr DeviceRule at_most_30_frames(const char* message) {
    const auto is_broken = [](const Settings& settings) {
        // The time base and the frame_rate field both state a rate, so each is tested. In
        // hundredths the limit is 3000, which lets 29.97 frames per second pass as 2997.
        return time_base_in_hundredths(settings) > 100 * kHighestRate ||
               rate_in_hundredths(settings.frame_rate) > 100 * kHighestRate;
    };
    return {message, is_broken, [](Settings& settings) { set_frame_rate(settings, kHighestRate); }};
}

// The automatic level stands for the highest that the device plays.
template <int kTopLevel, Conformance kConformance>
int rate_limit(const Settings& settings) {
    // Profile and level are read at the time of the call, so the limit follows what earlier rules
    // have repaired.
    const int level = settings.level_id == TREL_LEVEL_AUTOMATIC ? kTopLevel : settings.level_id;
    return level_limit(settings.profile_id, level, Limit::BitRate, kConformance);
}

// The message names the limit in kbit/s.
template <Field kField, int (*kLimit)(const Settings&)>
constexpr DeviceRule rate_at_most(const char* message) {
    // The division drops the fraction: a limit of 921600 would be shown as 921, while the repair
    // sets the full 921600.
    return {message, [](const Settings& settings) { return settings.*kField > kLimit(settings); },
            [](Settings& settings) { settings.*kField = kLimit(settings); },
            [](const Settings& settings) { return kLimit(settings) / 1000; }};
}

bool has_size(const Settings& settings, int width, int height) {
    return settings.def_horizontal_size == width && settings.def_vertical_size == height;
}

constexpr int kIpodLevel = 13;
constexpr int kIpodWidth = 320;
constexpr int kIpodHeight = 240;
// A function and not a number, because the limit depends on the profile and level of the settings
// being checked.
constexpr auto kIpodRateLimit = rate_limit<kIpodLevel, Conformance::Nal>;

// Below level 1.3 that size may need a lower rate than the device allows, or more than the level holds; the level
// check would cut the picture again. The device's highest level comes with it instead.
void set_ipod_size(Settings& settings) {
    // The size is set first because coded_picture has to describe the new picture, not the one
    // that was refused.
    settings.def_horizontal_size = kIpodWidth;
    settings.def_vertical_size = kIpodHeight;
    CodedPicture picture = coded_picture(settings);
    // The frame rate rule comes later in the table, so a faster rate is still there; the level is
    // chosen as if it were already cut. The products are 64 bits wide to avoid overflow: for
    // 60000/1001, 60000 exceeds 30 * 1001 = 30030, and the picture is judged at 30/1.
    if (std::int64_t{picture.time_scale} > std::int64_t{kHighestRate} * picture.num_units_in_tick) {
        picture.time_scale = kHighestRate;
        picture.num_units_in_tick = 1;
    }
    const int needed = level_for_picture(picture);
    // Levels are compared by level_order because their numbers do not sort by rank: the level rule
    // has to except TREL_LEVEL_1B from a plain comparison. A level that is high enough is kept.
    if (is_level(settings.level_id) && level_order(settings.level_id) < level_order(needed)) {
        settings.level_id = kIpodLevel;
    }
}

constexpr std::array kIpodRules = {
    one_of<&Settings::profile_id, TREL_PROFILE_BASELINE>(
        "C200:H.264 Validation Error: Apple iPod only allows baseline profile."),
    DeviceRule{
        "C201:H.264 Validation Error: Apple iPod only allows level up to 1.3.",
        [](const Settings& settings) { return settings.level_id > kIpodLevel && settings.level_id != TREL_LEVEL_1B; },
        set_field<&Settings::level_id, kIpodLevel>},
    DeviceRule{"C202:H.264 Validation Error: Apple iPod does not allow B-frames.",
               exceeds<&Settings::reordering_delay, 1>, drop_b_pictures},
    one_of<&Settings::interlace_mode, TREL_INTERLACE_PROGRESSIVE>(
        "C203:H.264 Validation Error: Apple iPod only allows progressive mode."),
    DeviceRule{"C204:H.264 Validation Error: Apple iPod only allows framesize of 320x240 pixel.",
               [](const Settings& settings) { return !has_size(settings, kIpodWidth, kIpodHeight); }, set_ipod_size},
    at_most_30_frames("C205:H.264 Validation Error: Apple iPod only allows framerate up to 30."),
    one_of<&Settings::entropy_coding_mode, TREL_ENTROPY_CAVLC>(
        "C206:H.264 Validation Error: Apple iPod only allows CAVLC."),
    one_of<&Settings::bit_rate_mode, TREL_RATE_VARIABLE, TREL_RATE_CONSTANT>(
        "C207:H.264 Validation Error: Apple iPod only allows CBR or VBR."),
    rate_at_most<&Settings::bit_rate, kIpodRateLimit>(
        "C208:H.264 Validation Error: Apple iPod only allows avg. bit_rate up to %d kBits."),
    rate_at_most<&Settings::max_bit_rate, kIpodRateLimit>(
        "C209:H.264 Validation Error: Apple iPod only allows max. bit_rate up to %d kBits."),
    one_of<&Settings::video_pulldown_flag, TREL_PULLDOWN_NONE>(
        "C210:H.264 Validation Error: Apple iPod does not allow pulldown mode."),
};

constexpr int kPspLevel = 32;
constexpr auto kPspRateLimit = rate_limit<kPspLevel, Conformance::Vcl>;

// Two sizes are allowed although they are larger than the screen.
template <Field kSide, int kScreen>
constexpr DeviceRule within_psp_screen(const char* message) {
    // Each side has a rule of its own, but the exceptions look at the whole size. So 720x480
    // passes both rules, while 720x576 breaks both and ends as 480x272.
    const auto is_broken = [](const Settings& settings) {
        return settings.*kSide > kScreen && !has_size(settings, 720, 480) && !has_size(settings, 352, 480);
    };
    return {message, is_broken, set_field<kSide, kScreen>};
}

// As for the iPod, profile and level come before the bit rates that depend on them.
// reordering_delay is one more than the number of B-frames in a row, so its bound of 10 stands for
// the 9 of the message.
constexpr std::array kPspRules = {
    one_of<&Settings::profile_id, TREL_PROFILE_MAIN, TREL_PROFILE_BASELINE>(
        "C100:H.264 Validation Error: Sony PSP only allows baseline or main profile."),
    DeviceRule{"C101:H.264 Validation Error: Sony PSP only allows level up to 3.2.",
               [](const Settings& settings) {
                   // The automatic level is left in place, since rate_limit reads it as 3.2.
                   return settings.level_id > kPspLevel && settings.level_id != TREL_LEVEL_AUTOMATIC;
               },
               set_field<&Settings::level_id, kPspLevel>},
    at_most<&Settings::reordering_delay, 10>("C102:H.264 Validation Error: Sony PSP only allows B-frames up to 9."),
    one_of<&Settings::interlace_mode, TREL_INTERLACE_PROGRESSIVE>(
        "C103:H.264 Validation Error: Sony PSP only allows progressive mode."),
    within_psp_screen<&Settings::def_horizontal_size, 480>(
        "C104:H.264 Validation Error: Sony PSP only allows horizontal resolution up to 480 pixel (v3.30 also includes "
        "support for 720x480 and 352x480)."),
    within_psp_screen<&Settings::def_vertical_size, 272>(
        "C105:H.264 Validation Error: Sony PSP only allows vertical resolution up to 272 pixel (v3.30 also includes "
        "support for 720x480 and 352x480)."),
    at_most_30_frames("C106:H.264 Validation Error: Sony PSP only allows framerate up to 30."),
    at_most<&Settings::num_reference_frames, 4>(
        "C107:H.264 Validation Error: Sony PSP only allows reference frames up to 4."),
    one_of<&Settings::bit_rate_mode, TREL_RATE_VARIABLE, TREL_RATE_CONSTANT>(
        "C108:H.264 Validation Error: Sony PSP only allows CBR or VBR."),
    rate_at_most<&Settings::bit_rate, kPspRateLimit>(
        "C109:H.264 Validation Error: Sony PSP only allows avg. bit_rate up to %d kBits."),
    rate_at_most<&Settings::max_bit_rate, kPspRateLimit>(
        "C110:H.264 Validation Error: Sony PSP only allows max. bit_rate up to %d kBits."),
    one_of<&Settings::b_slice_reference, 0>(
        "C111:H.264 Validation Error: Sony PSP does not allow B-frames as reference."),
    one_of<&Settings::b_slice_pyramid, 0>(
        "C112:H.264 Validation Error: Sony PSP does not allow pyramidical B-frame encoding."),
    one_of<&Settings::video_pulldown_flag, TREL_PULLDOWN_NONE>(
        "C113:H.264 Validation Error: Sony PSP does not allow pulldown mode."),
};

void check_rules(Settings& settings, std::span<const DeviceRule> rules, Findings& findings) {
    // The host's own pulldown is dropped without a word, even without fix mode.
    if (settings.video_pulldown_flag == TREL_PULLDOWN_BY_HOST) settings.video_pulldown_flag = TREL_PULLDOWN_NONE;
    for (const DeviceRule& rule : rules) {
        if (!rule.is_broken(settings)) continue;
        // Worked out before the repair, so the message describes the settings as they were found.
        // The 0 is for messages without a placeholder, as printf ignores surplus arguments.
        const int argument = rule.message_argument != nullptr ? rule.message_argument(settings) : 0;
        if (findings.error(rule.message, argument)) rule.repair(settings);
    }
}

}  // namespace

// Other video types match neither table and pass unchanged.
void check_device_rules(Settings& settings, Findings& findings) {
    if (settings.video_type == TREL_PRESET_IPOD) check_rules(settings, kIpodRules, findings);
    if (settings.video_type == TREL_PRESET_PSP) check_rules(settings, kPspRules, findings);
}

int highest_device_level(int video_type) {
    switch (video_type) {
        case TREL_PRESET_IPOD: return kIpodLevel;
        case TREL_PRESET_PSP: return kPspLevel;
        default: return kHighestLevel;
    }
}

// A delay of 1 means that no picture is reordered. The switches that only make sense with B
// pictures are cleared along with it, so that none is left asking for them.
void drop_b_pictures(Settings& settings) {
    settings.reordering_delay = 1;
    settings.use_b_slices = settings.b_slice_reference = settings.b_slice_pyramid = settings.adaptive_b_frames = 0;
}

}  // namespace trelvideo
