// Rate control in one pass, judged by the stream alone: by a decoder and by the buffer that the stream signals.

#include "streams/rate_control.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace trelvideo::test::rate {
namespace {

using S = trelVideoSettings;
using ::testing::Each;
using ::testing::Gt;

constexpr std::array kModes = {TREL_RATE_CONSTANT, TREL_RATE_VARIABLE};

// ---- Presets

class Preset : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Preset, WorksUntouched) {
    const auto [preset, pal] = GetParam();
    S settings;
    // The preset goes to the encoder as it is, without repaired(), since a host may use it that
    // way.
    trelVideoDefaults(&settings, preset, pal);
    const int width = settings.def_horizontal_size;
    // Wide pictures get fewer frames, which bounds the work for the large presets.
    const int frames = width > 720 ? 3 : 8;
    const Clip clip = make_clip(Content::Motion, width, settings.def_vertical_size, frames);
    const Encoded coded = encode(settings, clip, {.calc_quality = settings.calc_quality != 0});

    // TREL_PRESET_1SEG signals no buffer to check against, so it only has to decode.
    EXPECT_TRUE(preset == TREL_PRESET_1SEG ? decodes_to_reconstruction(coded) : conforms(coded));
    // Compares the luma of the first picture with its source, in decibels; a stream can decode
    // correctly and still look nothing like the input.
    EXPECT_GT(psnr(clip[0].planes[0], coded.previews[0].planes[0]), 30);
}

// The loop relies on the presets from TREL_PRESET_BASELINE to TREL_PRESET_1SEG being consecutive.
// The one placed in the list beforehand is added by hand.
std::vector<int> all_presets() {
    std::vector<int> presets = {TREL_PRESET_HD_DVD_AND_BD_MV};
    for (int preset = TREL_PRESET_BASELINE; preset <= TREL_PRESET_1SEG; ++preset) presets.push_back(preset);
    return presets;
}

INSTANTIATE_TEST_SUITE_P(, Preset,
                         testing::Combine(testing::ValuesIn(all_presets()), testing::Values(TREL_PAL, TREL_NTSC)),
                         [](const auto& test) {
                             // Names are the preset's number and the standard, such as 3Pal; a
                             // second value of zero gives Ntsc.
                             return std::to_string(std::get<0>(test.param)) +
                                    (std::get<1>(test.param) ? "Pal" : "Ntsc");
                         });

// ---- The buffer under every structure

struct Structure {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to, so the table can be
    // constexpr.
    void (*apply)(S&);

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
    // bytes of the structure.
    friend void PrintTo(const Structure& structure, std::ostream* out) { *out << structure.name; }
};

void use_pyramid(S& settings) {
    use_b_pictures(settings, 3, BPictures::Pyramid);
}

// frame_rate takes the rate after pulldown. With the 2:3 pattern four coded frames fill the time
// of five shown ones, so 29.97 stands for 23.976 coded frames per second.
void use_pulldown(S& settings, int pattern, double shown_rate) {
    settings.video_pulldown_flag = pattern;
    settings.frame_rate = shown_rate;
}

// Each entry changes settings that settings_for has already repaired, so whoever applies one must
// repair them again. The fullness fields count the empty part of the buffer: 0 means full.
// SmallestBuffer cuts the 24000 bytes of settings_for to 6000, a sixteenth of a second at
// kBitRate.
constexpr Structure kStructures[] = {
    {"Frames", [](S&) {}},
    {"IntraOnly", [](S& s) { s.idr_interval = 1; }},
    {"OnePeriod", [](S& s) { s.idr_frequency = 0, s.write_sps = s.write_pps = TREL_REPEAT_AT_INTRA; }},
    {"Baseline", [](S& s) { s.profile_id = TREL_PROFILE_BASELINE; }},
    {"Fields", [](S& s) { s.interlace_mode = TREL_INTERLACE_FIELDS; }},
    {"MbaffInSlices", [](S& s) { s.interlace_mode = TREL_INTERLACE_MBAFF, s.slice_arg = 2; }},
    {"Pyramid", use_pyramid},
    {"Pulldown", [](S& s) { use_pulldown(s, TREL_PULLDOWN_23, 29.97); }},
    {"MbaffPulldown", [](S& s) { use_pulldown(s, TREL_PULLDOWN_32, 29.97), s.interlace_mode = TREL_INTERLACE_MBAFF; }},
    {"PyramidPulldown", [](S& s) { use_pulldown(s, TREL_PULLDOWN_32, 29.97), use_pyramid(s); }},
    {"RepeatedFrames", [](S& s) { use_pulldown(s, TREL_PULLDOWN_FRAMES_23, 59.94); }},
    {"Masking", [](S& s) { s.masking_type = TREL_MASKING_TEXTURE, s.masking_strength = 100; }},
    {"SmallestBuffer", [](S& s) { s.bit_rate_buffer_size /= 4; }},
    {"FullAtBothEnds", [](S& s) { s.vbv_buffer_fullness = s.vbv_buffer_fullness_trg = 0; }},
    {"DelayBeyondTheBuffer", [](S& s) { s.cpb_removal_delay = 200; }},
};

// In percent.
int lowest_fullness(const Encoded& coded) {
    // The fullness is the encoder's own figure, not the checker's. With no units the result stays
    // at 100.
    int lowest = 100;
    for (const AccessUnit& unit : in_display_order(coded.units)) lowest = std::min(lowest, unit.buffer.fullness_after);
    return lowest;
}

class KeepsTheBuffer : public testing::TestWithParam<std::tuple<int, Structure>> {};

TEST_P(KeepsTheBuffer, WhenEasyContentTurnsHard) {
    const auto& [mode, structure] = GetParam();
    S settings = settings_for(mode);
    structure.apply(settings);
    const Encoded coded = encode(repaired(settings), easy_then_hard());
    EXPECT_TRUE(conforms(coded));
    // Guards the test itself: a buffer that never runs low would pass conforms() without putting
    // rate control to work.
    EXPECT_LT(lowest_fullness(coded), 15) << "the content is too easy to show anything";
}

INSTANTIATE_TEST_SUITE_P(, KeepsTheBuffer, testing::Combine(testing::ValuesIn(kModes), testing::ValuesIn(kStructures)),
                         [](const auto& test) {
                             // Gives names such as ConstantFields or VariablePyramid, which must
                             // be unique and free of punctuation.
                             const char* mode = std::get<0>(test.param) == TREL_RATE_CONSTANT ? "Constant" : "Variable";
                             return std::string(mode) + std::get<1>(test.param).name;
                         });

// 90000 x size and size x percent are far beyond 32 bits here, and a 90 kHz tick is worth hundreds of bits.
TEST(RateControl, SignalsTheInitialFullnessOfALargeBufferInEveryUnit) {
    // Used as the size in bits and as the peak rate, so the buffer holds exactly one second, or
    // 90000 ticks.
    constexpr int kSize = 60 << 20;
    // Three ways to say three quarters full. Percent and bits give the part left empty, a quarter;
    // the 90 kHz value gives the filled part as time, 0.75 x 90000 = 67500.
    const std::pair<int, int> three_quarters[] = {
        {TREL_BUFFER_PERCENT, 25}, {TREL_BUFFER_BITS, kSize / 4}, {TREL_BUFFER_90KHZ, 67500}};
    for (const auto& [units, fullness] : three_quarters) {
        S settings = settings_for(TREL_RATE_VARIABLE, kSize / 2);
        settings.level_id = 50;
        settings.max_bit_rate = kSize;
        settings.vbv_buffer_units = units;
        settings.vbv_buffer_fullness = settings.vbv_buffer_fullness_trg = fullness;
        // With percent the size is in bytes, hence the division by 8; the other two units take
        // bits.
        settings.bit_rate_buffer_size = units == TREL_BUFFER_PERCENT ? kSize / 8 : kSize;
        const CpbSchedule schedule = read_cpb_schedule(encode(settings, scenes({{Content::Motion, 14}}))).value();
        EXPECT_EQ(schedule.pictures[0].period.value().delay, 67500) << "units " << units;
        EXPECT_TRUE(fits_the_buffer(schedule));
    }
}

TEST(RateControl, KeepsTheBufferAcrossFlushesAndAborts) {
    for (const int mode : kModes) {
        Session session(settings_for(mode));
        ASSERT_EQ(session.init(), TREL_OK);
        for (int sequence = 0; sequence < 8; ++sequence) {
            ASSERT_EQ(session.put(scenes({{Content::Noise, 6}})), TREL_OK);
            // The third sequence is aborted and the others are flushed normally. All eight share
            // one session, so the fullness has to carry over from each to the next.
            ASSERT_EQ(session.flush(sequence == 2), TREL_OK);
        }
        // Judged once over the whole stream, because an error in what is carried over shows only
        // in later sequences.
        EXPECT_TRUE(fits_the_buffer(session.result())) << "mode " << mode;
    }
}

// Without its SEI the stream is held against the schedule of a twin that has them. At a constant rate the delay of a
// later buffering period follows from the sizes of the pictures before it, so there is only one. The preset for
// mobile receivers writes no VUI at all, and so has no way to signal its buffer.
TEST(RateControl, KeepsABufferThatTheStreamDoesNotSignal) {
    // One clip coded twice: with the settings as they stand, and again with only the VUI flags
    // replaced by silent_vui_flags.
    struct Twins {
        S signalling;
        std::uint32_t silent_vui_flags;
        Clip clip;
    };
    std::vector<Twins> cases;
    for (const int mode : kModes) {
        S settings = settings_for(mode);
        settings.idr_frequency = 0;
        cases.push_back({repaired(settings), TREL_VUI_EXPLICIT | TREL_VUI_TIMING, easy_then_hard()});
    }
    S mobile;
    trelVideoDefaults(&mobile, TREL_PRESET_1SEG, TREL_NTSC);
    mobile.idr_frequency = 0;
    mobile = repaired(mobile);
    // Keeps the preset's own flags for the silent twin and adds TREL_VUI_EXPLICIT to the
    // signalling one in a single step. It follows repaired(), so the repair cannot alter either
    // set.
    const std::uint32_t mobile_flags = std::exchange(mobile.vui_flags, mobile.vui_flags | TREL_VUI_EXPLICIT);
    cases.push_back({mobile, mobile_flags, scenes({{Content::Flat, 20}, {Content::FullSwing, 10}}, 320, 240)});

    for (Twins& twins : cases) {
        CpbSchedule schedule = read_cpb_schedule(encode(twins.signalling, twins.clip)).value();
        // The schedule must be read before this line, since the settings are changed in place.
        twins.signalling.vui_flags = twins.silent_vui_flags;
        const Encoded silent = encode(twins.signalling, twins.clip);
        // If the silent stream did signal a schedule, the case would prove nothing about
        // unsignalled buffers.
        EXPECT_FALSE(read_cpb_schedule(silent));
        EXPECT_TRUE(decodes_to_reconstruction(silent));
        // Keeps the twin's times and puts in the sizes of the silent stream, eight bits to a byte.
        // The index runs alongside the pictures, so both streams must have the same pictures in
        // the same order.
        for (int index = 0; CpbPicture & picture : schedule.pictures) {
            picture.bits = 8 * std::ssize(silent.units[index++].bytes);
        }
        EXPECT_TRUE(fits_the_buffer(schedule)) << "case " << &twins - cases.data();
    }
}

// ---- Quantisers

TEST(RateControl, StaysBetweenTheQuantisersGiven) {
    S settings = settings_for(TREL_RATE_VARIABLE);
    // An eighth of the rate and eight times the buffer: 96000 bits per second and 192000 bytes, or
    // 16 seconds at that average rate. Flat content pulls the quantiser down and texture pushes it
    // up, so both limits are tested while the buffer has room.
    settings.bit_rate /= 8;
    settings.bit_rate_buffer_size *= 8;
    settings.min_quant = 26;
    settings.max_quant = 29;
    const Clip clip = scenes({{Content::Flat, 12}, {Content::Texture, 12}});
    for (const AccessUnit& unit : in_display_order(encode(repaired(settings), clip).units)) {
        EXPECT_THAT(unit.statistics.average_qp, testing::AllOf(testing::Ge(26), testing::Le(29)));
    }
}

// ---- Starvation

std::size_t repeated_frames(const Encoded& coded) {
    // Works on a copy because std::unique moves elements. It drops only equal neighbours, so the
    // previews A A B A count as one repetition.
    std::vector<Frame> frames = coded.previews;
    return frames.end() - std::unique(frames.begin(), frames.end());
}

// Noise does not fit at any QP, so only skipping whole pictures keeps the buffer.
TEST(Starved, SkipsPicturesAndStillDecodes) {
    const Clip clip = scenes({{Content::Motion, 2}, {Content::Noise, 28}});
    for (const int interlacing : {TREL_INTERLACE_PROGRESSIVE, TREL_INTERLACE_FIELDS, TREL_INTERLACE_MBAFF}) {
        for (const int entropy : {TREL_ENTROPY_CAVLC, TREL_ENTROPY_CABAC}) {
            for (const int live : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "interlacing " << interlacing << ", entropy " << entropy << ", live " << live);
                // A twelfth of kBitRate.
                S settings = settings_for(TREL_RATE_CONSTANT, 64000);
                settings.interlace_mode = interlacing;
                settings.entropy_coding_mode = entropy;
                settings.live_mode = live;
                settings.bit_rate_buffer_size *= 4;
                // As long as the clip, and scene changes are not looked for, so the noise is not
                // given new intra periods, whose first pictures could not be skipped.
                settings.idr_interval = 30;
                settings.scene_change_detection = 0;
                const Encoded coded = encode(repaired(settings), clip);
                EXPECT_TRUE(conforms(coded));
                EXPECT_GT(repeated_frames(coded), 0U);
            }
        }
    }
}

TEST(Starved, DeliversEvenWhatCannotFit) {
    for (const int live : {0, 1}) {
        // At 2048 bits per second settings_for asks for a buffer of 64 bytes, which even the first
        // picture exceeds.
        S settings = settings_for(TREL_RATE_CONSTANT, 2048);
        settings.live_mode = live;
        settings.idr_interval = 4;
        const Encoded coded = encode(repaired(settings), scenes({{Content::FullSwing, 5}, {Content::Noise, 5}}));
        EXPECT_TRUE(decodes_to_reconstruction(coded));
        // The exact text pins the failure to the first picture and to underflow, so a different
        // violation would not pass for the expected one.
        EXPECT_STREQ(fits_the_buffer(coded).message(), "picture 0: underflow");
    }
}

TEST(Starved, LiveModeGivesUpAtOnceWhereAHigherQuantiserWouldDo) {
    S settings = settings_for(TREL_RATE_CONSTANT);
    // Starts the buffer only a quarter full, 48000 of 192000 bits, so that the first estimate for
    // the noise is too large.
    settings.vbv_buffer_fullness = 75;
    const Clip clip = scenes({{Content::Noise, 1}});
    EXPECT_LT(encode(settings, clip).units[0].statistics.average_qp, 51);
    // Without live mode a quantiser below 51 is found that fits; with it the encoder goes straight
    // to 51, the highest in H.264.
    settings.live_mode = 1;
    EXPECT_EQ(encode(settings, clip).units[0].statistics.average_qp, 51);
}

// ---- Filler

// The size of the filler NAL unit that ends each picture, start code included; 0 for none.
std::vector<std::ptrdiff_t> filler_sizes(const Encoded& coded) {
    // A four-byte start code and the header of a NAL unit of type 12, filler data.
    constexpr std::array<std::uint8_t, 5> kFillerStart = {0, 0, 0, 1, 12};
    std::vector<std::ptrdiff_t> sizes;
    for (const AccessUnit& unit : in_display_order(coded.units)) {
        const Bytes& bytes = unit.bytes;
        // Counts from the start of the filler to the end of the unit. When there is none,
        // std::search returns the end and the size is 0.
        sizes.push_back(bytes.end() -
                        std::search(bytes.begin(), bytes.end(), kFillerStart.begin(), kFillerStart.end()));
    }
    return sizes;
}

TEST(Filler, MakesUpAConstantRateOnly) {
    const Clip clip = scenes({{Content::Flat, 25}});
    for (const int mode : kModes) {
        S settings = settings_for(mode);
        // A buffer that starts full cannot take in the bits that flat pictures leave over, so a
        // constant rate has to write them as filler.
        settings.vbv_buffer_fullness = 0;
        const Encoded coded = encode(settings, clip);
        EXPECT_TRUE(conforms(coded));
        if (mode == TREL_RATE_VARIABLE) {
            EXPECT_THAT(filler_sizes(coded), Each(0));
        } else {
            // The 25 frames last one second, so the stream should come to 96000 bytes, give or
            // take 30.
            EXPECT_NEAR(coded.stream.size(), kBitRate / 8, 30);
        }
    }
}

Encoded still_video(int bit_rate, int frames) {
    S settings = bit_rate_settings(TREL_PROFILE_BASELINE, 32, 32, TREL_RATE_CONSTANT, bit_rate);
    // Longer than any clip used here, so only the first picture is an IDR picture and the later
    // ones keep a small, steady size.
    settings.idr_interval = 200;
    settings.vbv_buffer_fullness = 0;
    return encode(settings, make_clip(Content::Flat, 32, 32, frames));
}

// The rate leaves four bytes over in each picture, too few for a NAL unit.
TEST(Filler, GathersSmallSurplusesIntoUnitsOfTenBytes) {
    const Encoded sample = still_video(16000, 3);
    // The size of the third picture without filler, well past the costly first one. Units are in
    // coding order and filler sizes in display order; index 2 is the same picture in both because
    // Baseline has no B pictures.
    const auto picture_bytes = static_cast<int>(std::ssize(sample.units[2].bytes) - filler_sizes(sample)[2]);
    // Bytes per picture times 8 bits times 25 pictures per second. A picture of 12 bytes, for
    // instance, gives 16 x 8 x 25 = 3200. The surplus of 4 bytes grows to 8 and then 12, so a unit
    // of ten fits at about every third picture.
    const Encoded coded = still_video((picture_bytes + 4) * 8 * 25, 80);
    EXPECT_TRUE(conforms(coded));
    EXPECT_THAT(filler_sizes(coded), testing::Contains(10));
    EXPECT_THAT(filler_sizes(coded), Each(testing::AnyOf(0, testing::Ge(10))));
}

TEST(Filler, ClosesEveryAccessUnitOfADiscAndCountsTowardsTheBuffer) {
    for (const int mode : kModes) {
        S settings = settings_for(mode);
        settings.video_type = TREL_PRESET_HD_DVD;
        const Encoded coded = encode(settings, easy_then_hard());
        EXPECT_TRUE(conforms(coded));
        // Start code and header take five bytes, so more than five means a filler unit with
        // content. On a disc this holds at a variable rate too, where other streams have none.
        EXPECT_THAT(filler_sizes(coded), Each(Gt(5)));
    }
}

// ---- Repeatability

// Waits before each frame until the encoder has had time to code all that it can.
Bytes encode_slowly(const S& settings, const Clip& clip) {
    Session session(settings);
    EXPECT_EQ(session.init(), TREL_OK);
    for (const Frame& frame : clip) {
        EXPECT_EQ(session.put(frame), TREL_OK);
        // The pause follows each frame, so the encoder sees few frames ahead of the one that it is
        // coding.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(session.done(), TREL_OK);
    return session.stream.bytes;
}

// Lets the host's frames pile up, so that most are still waiting when it ends the session.
Bytes encode_into_slow_stream(const S& settings, const Clip& clip) {
    Session session(settings);
    // Set before init(), so that the very first call of the stream is slow as well.
    session.stream.on_call = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    EXPECT_EQ(session.init(), TREL_OK);
    EXPECT_EQ(session.put(clip), TREL_OK);
    EXPECT_EQ(session.done(), TREL_OK);
    return session.stream.bytes;
}

// The fullness to leave behind makes the result depend on which pictures count as the last.
TEST(RateControl, GivesTheSameBytesWhateverTheThreadsAndTheHostDo) {
    const Clip clip = easy_then_hard();
    for (const int mode : kModes) {
        S settings = settings_for(mode);
        settings.vbv_buffer_fullness_trg = 20;
        const Bytes expected = encode(settings, clip).stream;
        // Workers and buffering vary together, and each pair runs with a host that is too slow and
        // with an output that is too slow. The expected bytes come from an ordinary encode with
        // neither setting changed.
        for (const auto& [threads, buffering] : {std::pair{1, 0}, {2, 1}, {4, 3}}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", buffering " << buffering);
            settings.num_threads = threads;
            settings.buffering = buffering;
            EXPECT_TRUE(encode_slowly(settings, clip) == expected);
            EXPECT_TRUE(encode_into_slow_stream(settings, clip) == expected);
        }
    }
}

}  // namespace
}  // namespace trelvideo::test::rate
