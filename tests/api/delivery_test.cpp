/*
 * Encodes short generated clips and checks what reaches the host: the records delivered around the
 * bytes, the decoding and presentation stamps, and how output ends when the stream refuses bytes.
 * Most tests compare against values worked out by hand, counted in field periods. The timed and
 * stepped runs instead encode the same clip twice, without and with host options, and take the
 * first encoding as the yardstick for the second. The delivery tests likewise compare a limited
 * stream with an unhindered encoding. Option values are passed by pointer, so the helpers keep
 * them alive until the encoding call returns.
 */
#include <algorithm>
#include <cstring>

#include "api/small_video.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::DoubleEq;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::Pair;

// Stamps run at 27 MHz, so this is 540,000, and a frame at 25 frames a second lasts two of these
// periods. It fits PAL runs only; NTSC runs count in kNtscField or in SteppedRun::field.
constexpr std::int64_t kFieldPeriod = TREL_STAMPS_PER_SECOND / 50;
// The least step between decoding stamps where the host's time goes back: a tick of 90 kHz, in field periods.
constexpr double kTick = 300.0 / kFieldPeriod;
// Compared as a whole line, so a change in the library's wording has to be repeated here.
constexpr const char* kRefusalMessage = "H.264/AVC Error: Unable to transfer data to the output stream.";

// Decoding and presentation stamp of each unit, the end of sequence included, in field periods at 25 frames a second.
std::vector<std::pair<double, double>> stamps_of(const Encoded& encoded) {
    // The stamp is made signed before it is divided, so one below zero comes out as a small
    // negative number of periods and not as a huge positive one.
    const auto periods = [](std::uint64_t stamp) {
        return static_cast<double>(static_cast<std::int64_t>(stamp)) / kFieldPeriod;
    };
    std::vector<std::pair<double, double>> stamps;
    for (const AccessUnit& unit : encoded.units) {
        stamps.emplace_back(periods(unit.timing.decoding_stamp), periods(unit.timing.presentation_stamp));
    }
    return stamps;
}

// Stamps are stored unsigned; ordering or subtracting them as they stand would turn a stamp below
// zero into the largest of all.
std::int64_t signed_stamp(std::uint64_t stamp) {
    return static_cast<std::int64_t>(stamp);
}

// What hosts may rely on, unit by unit: decoding stamps of pictures increase and never pass the presentation stamp, and
// the end of a sequence carries the stamps of the picture before it.
void expect_stamps_in_order(const Encoded& encoded) {
    // Also moved on at an end of sequence, so a picture after one is measured against the stamps
    // which that end repeated. The checks are expectations, not assertions, so one bad unit does
    // not hide those after it.
    const TimingRecord* previous = nullptr;
    for (std::size_t unit = 0; unit < encoded.units.size(); ++unit) {
        const TimingRecord& timing = encoded.units[unit].timing;
        if (encoded.units[unit].is_picture()) {
            if (previous) {
                EXPECT_GT(signed_stamp(timing.decoding_stamp), signed_stamp(previous->decoding_stamp))
                    << "unit " << unit;
            }
            EXPECT_LE(signed_stamp(timing.decoding_stamp), signed_stamp(timing.presentation_stamp)) << "unit " << unit;
        } else if (previous) {
            EXPECT_EQ(timing.decoding_stamp, previous->decoding_stamp) << "end of sequence, unit " << unit;
            EXPECT_EQ(timing.presentation_stamp, previous->presentation_stamp) << "end of sequence, unit " << unit;
        } else {
            ADD_FAILURE() << "an end of sequence without a picture before it";
        }
        previous = &timing;
    }
}

// Turns the stream's log into one list of events. A record whose position differs from the last
// one seen means that bytes were written in between, which adds a single kBytes however many
// pieces they came in. The headers of the first picture sit at position 0 and so add none. The
// second picture, put with a user info block, has one record more than the first.
TEST(SideRecords, SurroundTheBytesInAFixedOrder) {
    const UserInfoBlock info{};
    const Clip clip = small_clip(2);
    Session session(small_settings());
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip[0]), TREL_OK);
    ASSERT_EQ(session.put(clip[1], {{TREL_FRAME_USER_INFO, &info}}), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    // Stands for bytes among the record ids, so it must differ from every id expected below.
    constexpr std::uint32_t kBytes = 0;
    std::vector<std::uint32_t> events;
    std::size_t position = 0;
    for (const SideRecord& record : session.stream.records) {
        if (std::exchange(position, record.position) != record.position) events.push_back(kBytes);
        events.push_back(record.id);
    }
    EXPECT_THAT(events, ElementsAre(0x1B3, 0x1B8, 0x100, kBytes, 0x0F000001, 0x0F000002, 0x000F0001,  // IDR picture
                                    0x100, kBytes, 0x0F000001, 0x0F000002, 0x0F000000, 0x000F0001,    // P picture
                                    kBytes, 0x000F0001));                                             // end of sequence
}

// Two intra pictures fall within five frames, so the sequence and group records can be checked
// both at the start and at a later intra picture. FieldsAre needs one matcher for each field in
// order of declaration, so a field added to a record has to be added here too.
TEST(SideRecords, DescribeTheSequenceItsGroupsAndItsPictures) {
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_MAIN, kWidth, kHeight, TREL_RATE_VARIABLE, 128000);
    use_b_pictures(settings, 2, BPictures::References);
    settings.scene_change_detection = 0;
    settings.idr_interval = 3;
    settings.idr_frequency = 2;
    settings.write_sps = settings.write_pps = TREL_REPEAT_AT_INTRA;
    const Encoded encoded = encode(settings, small_clip(5));
    // The indices used below rest on this order of units: two intra pictures, two B pictures, a P
    // picture and the end of sequence.
    ASSERT_EQ(unit_types(encoded.units), "IiBBP.");

    std::vector<std::array<int, 2>> types_and_flags;
    for (const AccessUnit& unit : encoded.units) {
        EXPECT_EQ(unit.timing.size, unit.bytes.size());
        EXPECT_EQ(unit.timing.reserved, 0u);
        types_and_flags.push_back({unit.timing.coding_type, unit.timing.flags});
    }
    // The end of sequence comes last with the same coding type as the B pictures, so the type
    // alone does not tell the two apart.
    EXPECT_THAT(types_and_flags, ElementsAre(std::array{1, 3}, std::array{1, 3}, std::array{3, 0}, std::array{3, 0},
                                             std::array{2, 0}, std::array{3, 0}));
    for (const int unit : {0, 1}) {
        EXPECT_THAT(encoded.units[unit].sequence.value(), FieldsAre(0, 3, 128000, 256000, 0, 32000));
        // Of the group's fields just the fifth differs between the two intra pictures: 16 at the
        // first and 0 at the second.
        EXPECT_THAT(encoded.units[unit].gop.value(), FieldsAre(16, 3, 3, 2, unit == 0 ? 16 : 0, Each(0)));
    }
    EXPECT_THAT(encoded.units[2].picture.value(), FieldsAre(3, 0, 0, Each(0)));
}

// The type that H.264 gives to the NAL unit of a sequence parameter set.
constexpr int kNalSequenceParameters = 7;

bool holds_sequence_parameters(const AccessUnit& unit) {
    return std::ranges::find(unit.nal_types, kNalSequenceParameters) != unit.nal_types.end();
}

// A session of a preset, at its own size where `width` is 0, that ends in an end of sequence.
struct SequenceEnd {
    const char* name;
    int preset;
    int pal;
    int interlace_mode;
    int frames;
    bool last_picture_holds_sps;  // what the run is chosen for
    int width = 0;
    int height = 0;
};

// A multiplexer starts decoding at a unit that the timing record flags as holding a sequence parameter set, so the
// flag must say what the unit's bytes hold, and the end of a sequence, which holds none, never has it.
TEST(SideRecords, FlagASequenceParameterSetOnlyInTheUnitsThatHoldOne) {
    constexpr int kDvd = TREL_PRESET_MAIN_DVD;
    // The rows differ in whether the last picture holds a parameter set. An end of sequence that
    // took over the flag of the picture before it, as it does take over the stamps, would pass the
    // rows marked false and fail those marked true.
    const SequenceEnd cases[] = {
        {"Main DVD, MBAFF, 100 frames", kDvd, TREL_PAL, TREL_INTERLACE_MBAFF, 100, true},
        {"Main DVD, fields, 34 frames", kDvd, TREL_PAL, TREL_INTERLACE_FIELDS, 34, false, 352, 288},
        {"Main DVD, frames, 34 frames", kDvd, TREL_PAL, TREL_INTERLACE_PROGRESSIVE, 34, true, 352, 288},
        {"Main DVD, NTSC, MBAFF, 16 frames", kDvd, TREL_NTSC, TREL_INTERLACE_MBAFF, 16, false, 352, 240},
        {"B pyramid, 34 frames", TREL_PRESET_MAIN, TREL_PAL, TREL_INTERLACE_PROGRESSIVE, 34, true, 176, 144},
        {"B pyramid, 24 frames", TREL_PRESET_MAIN, TREL_PAL, TREL_INTERLACE_PROGRESSIVE, 24, false, 176, 144},
        {"High, fields, 34 frames", TREL_PRESET_HIGH, TREL_PAL, TREL_INTERLACE_FIELDS, 34, false, 352, 288},
        {"High, MBAFF, 34 frames", TREL_PRESET_HIGH, TREL_PAL, TREL_INTERLACE_MBAFF, 34, true, 352, 288},
        {"Baseline, 1 frame", TREL_PRESET_BASELINE, TREL_PAL, TREL_INTERLACE_PROGRESSIVE, 1, true, 176, 144},
        {"Baseline, 5 frames", TREL_PRESET_BASELINE, TREL_PAL, TREL_INTERLACE_PROGRESSIVE, 5, false, 176, 144},
    };
    for (const SequenceEnd& test : cases) {
        SCOPED_TRACE(test.name);
        trelVideoSettings settings{};
        // Fills in the whole structure, so the size and the interlace mode of the case have to be
        // set after it.
        trelVideoDefaults(&settings, test.preset, test.pal);
        if (test.width != 0) {
            settings.def_horizontal_size = test.width;
            settings.def_vertical_size = test.height;
        }
        settings.interlace_mode = test.interlace_mode;
        const Encoded encoded = encode(settings, make_clip(Content::Interlace, settings.def_horizontal_size,
                                                           settings.def_vertical_size, test.frames));
        // The look at the unit before the last, end()[-2], needs two units at least.
        ASSERT_GE(encoded.units.size(), 2u);
        ASSERT_FALSE(encoded.units.back().is_picture());
        EXPECT_EQ(encoded.units.back().timing.flags, 0) << "the end of sequence";
        // Guards the choice of the case: if the encoder placed its parameter sets elsewhere, the
        // run would no longer exercise what it was picked for, and this says so.
        EXPECT_EQ(holds_sequence_parameters(encoded.units.end()[-2]), test.last_picture_holds_sps);
        for (std::size_t unit = 0; unit < encoded.units.size(); ++unit) {
            const bool holds_sps = holds_sequence_parameters(encoded.units[unit]);
            // The flags are compared as a whole, so any other bit set in these runs fails as well.
            EXPECT_EQ(encoded.units[unit].timing.flags, holds_sps ? TREL_TIMING_HAS_SPS : 0) << "unit " << unit;
        }
    }
}

// The frame rate set here is the one at which the film is shown, and the code must follow it:
// 29.97 with TREL_PULLDOWN_23 reports TREL_FPS_29_97, not the 23.976 of the film. The rows without
// pulldown show that a true 23.976 or 24 keeps its own code.
TEST(SideRecords, ReportAFilmRateAsTheRateAtWhichPulldownShowsIt) {
    struct Case {
        double frame_rate;
        int pulldown;
        int code;
    };
    for (const Case test :
         {Case{23.976, TREL_PULLDOWN_NONE, TREL_FPS_23_976}, Case{24, TREL_PULLDOWN_NONE, TREL_FPS_24},
          Case{29.97, TREL_PULLDOWN_23, TREL_FPS_29_97}, Case{30, TREL_PULLDOWN_32, TREL_FPS_30},
          Case{59.94, TREL_PULLDOWN_FRAMES_32, TREL_FPS_59_94}, Case{60, TREL_PULLDOWN_FRAMES_23, TREL_FPS_60},
          Case{25, TREL_PULLDOWN_NONE, TREL_FPS_25}}) {
        trelVideoSettings settings = small_settings();
        settings.frame_rate = test.frame_rate;
        settings.video_pulldown_flag = test.pulldown;
        const Encoded encoded = encode(settings, small_clip(1));
        ASSERT_TRUE(encoded.units.at(0).sequence) << test.frame_rate << " pulldown " << test.pulldown;
        EXPECT_EQ(encoded.units[0].sequence->frame_rate_code, test.code)
            << test.frame_rate << " pulldown " << test.pulldown;
    }
}

// The record of the second picture mixes running totals with values of that picture alone. Bits,
// frames and rates cover both pictures, while picture_psnr is worked out again here from the
// source and the preview. The overall PSNR must lie between those of the two pictures, the first
// being the better one.
TEST(SideRecords, CarryTheStatisticsOfEachPicture) {
    trelVideoSettings settings = small_settings();
    settings.quant_pP = 33;
    const Clip clip = small_clip(2);
    const Encoded encoded = encode(settings, clip);
    const EncodingStatsRecord& first = encoded.units[0].statistics;
    const EncodingStatsRecord& second = encoded.units[1].statistics;

    EXPECT_EQ(second.frames_in, 2u);
    EXPECT_EQ(second.frames_coded, 2u);
    EXPECT_DOUBLE_EQ(second.kilobits, (encoded.units[0].bytes.size() + encoded.units[1].bytes.size()) * 8 / 1000.0);
    // Two frames at 25 a second last 2/25 s, so 10 kilobits would make 125 kbit/s.
    EXPECT_DOUBLE_EQ(second.kbit_per_second, second.kilobits * 25 / 2);
    // Two frames in 50 ms make 40 a second. A time of 0 ms counts as 1, which keeps the division
    // defined.
    EXPECT_DOUBLE_EQ(second.frames_per_second, 2000.0 / std::max(second.elapsed_ms, 1u));
    EXPECT_NEAR(second.picture_psnr.y, psnr(clip[1].planes[0], encoded.previews[1].planes[0]), 1e-6);
    EXPECT_NEAR(second.picture_psnr.cr, psnr(clip[1].planes[2], encoded.previews[1].planes[2]), 1e-6);
    EXPECT_GT(second.overall_psnr.y, second.picture_psnr.y);
    EXPECT_LT(second.overall_psnr.y, first.picture_psnr.y);
    EXPECT_THAT((std::array{second.min_qp, second.max_qp, second.average_qp}), Each(33));
}

// The instance is asked for its buffer state after done(), and the answer must still match the
// record of the third and last picture. The trace line has to name the same fullness before and
// after it.
TEST(SideRecords, FollowTheBufferAsTheInstanceReportsIt) {
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_BASELINE, kWidth, kHeight, TREL_RATE_CONSTANT, 64000);
    settings.vbv_buffer_units = TREL_BUFFER_BITS;
    settings.bit_rate_buffer_size = settings.vbv_buffer_fullness_trg = 64000;
    settings.vbv_buffer_fullness = 16000;
    Session session(settings);
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(small_clip(3)), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    const BufferStatsRecord last = session.result().units.at(2).buffer;
    EXPECT_THAT(
        last, FieldsAre(testing::Gt(0), trelVideoGetVBVState(session.instance()), 4, TREL_BUFFER_BITS, 64000, Each(0)));
    EXPECT_THAT(log.lines(Printer::Trace),
                Contains("H.264/AVC: beg fullness = " + std::to_string(last.fullness_before) +
                         ", end fullness = " + std::to_string(last.fullness_after)));
}

TEST(Stamps, DelayPresentationByTheReordering) {
    const MessageLog log;
    // With one B picture the order of decoding is I, P, B. The B picture is decoded third, at 4,
    // but shown second, so without the delay of 2 it would be due at 2, before it is decoded.
    EXPECT_THAT(stamps_of(encode(small_settings(1), small_clip(3))),
                ElementsAre(Pair(0, 2), Pair(2, 6), Pair(4, 4), Pair(4, 4)));
    // The P picture again, in milliseconds: 2 and 6 field periods of 20 ms are 40 and 120.
    EXPECT_THAT(log.lines(Printer::Trace), Contains("H.264/AVC: DTS = 40 (2), PTS = 120 (4)"));

    // Without B pictures the delay of one frame, two field periods, remains.
    EXPECT_THAT(stamps_of(encode(small_settings(), small_clip(2))), ElementsAre(Pair(0, 2), Pair(2, 4), Pair(2, 4)));
    // In the pyramid the first B picture in display order is decoded fourth, at 6, and shown
    // second. That takes a delay of 4, with which it is presented at 6, the moment it is decoded.
    EXPECT_THAT(stamps_of(encode(small_settings(3, BPictures::Pyramid), small_clip(5))),
                ElementsAre(Pair(0, 4), Pair(2, 12), Pair(4, 8), Pair(6, 6), Pair(8, 10), Pair(8, 10)));
}

TEST(Stamps, StartAtTheFirstFramesNumberAndSkipTheHostsGaps) {
    trelVideoSettings settings = small_settings();
    // Counts frames, so the first decoding stamp is 50 x 2 = 100 field periods.
    settings.timestamp_offset = 50;
    // An offset stays in force for the frames after it: frame 1 moves from 102 to 108 and frame 2
    // from 104 to 110. The step back then takes frame 3 from 112 to 110, where frame 2 already is,
    // hence the tick.
    const std::int32_t gap = 6;
    const std::int32_t back = -2;
    const Encoded encoded = encode_with_options(settings, small_clip(4),
                                                {{1, {{TREL_FRAME_OFFSET, &gap}}}, {3, {{TREL_FRAME_OFFSET, &back}}}});
    // The step back shows the last two frames at once; the last is still decoded after the one before, and the end of
    // the sequence goes with it.
    EXPECT_THAT(stamps_of(encoded), ElementsAre(Pair(100, 102), Pair(108, 110), Pair(110, 112),
                                                Pair(DoubleEq(110 + kTick), 112), Pair(DoubleEq(110 + kTick), 112)));
}

TEST(Stamps, FollowTheHostsTimeInEitherUnitAndReturnItsBlock) {
    trelVideoSettings settings = small_settings();
    settings.interlace_mode = TREL_INTERLACE_FIELDS;
    // 400,000 units of 100 ns are 40 ms, which is 2 field periods, so the first frame's two fields
    // are decoded at 2 and 3. The next block gives 20 field periods directly in 27 MHz units.
    const UserInfoBlock in_100ns{400000, {1, 2, 3}, TREL_TIME_100NS};
    const UserInfoBlock in_27mhz{20 * kFieldPeriod, {4, 5, 6}, TREL_TIME_27MHZ};
    // Frame 2 gets no option and so repeats the time of frame 1. Its two fields are shown at 22
    // and 23 again, but decoded one and two ticks after 21. The null given with frame 3 withdraws
    // the block, and the stamps return to the frame's own count, 3 x 2 = 6.
    const Encoded encoded = encode_with_options(settings, small_clip(4),
                                                {{0, {{TREL_FRAME_USER_INFO, &in_100ns}}},
                                                 {1, {{TREL_FRAME_USER_INFO, &in_27mhz}}},
                                                 {3, {{TREL_FRAME_USER_INFO, nullptr}}}});

    EXPECT_THAT(stamps_of(encoded), ElementsAre(Pair(2, 4), Pair(3, 5), Pair(20, 22), Pair(21, 23),  // given
                                                Pair(DoubleEq(21 + kTick), 22),
                                                Pair(DoubleEq(21 + 2 * kTick), 23),  // still in force, decoded later
                                                Pair(6, 8), Pair(7, 9),              // withdrawn
                                                Pair(7, 9)));                        // end of sequence
    // Unit 5 is the second field of frame 2, which was given no block of its own. Comparing the
    // bytes shows that the host's block comes back whole, not just its time.
    EXPECT_EQ(std::memcmp(&encoded.units[5].user_info.value(), &in_27mhz, sizeof in_27mhz), 0);
    EXPECT_FALSE(encoded.units[6].user_info);
}

TEST(Stamps, NeverPresentAPictureBeforeItIsDecodedUnderPulldown) {
    for (const int mode : {TREL_PULLDOWN_23, TREL_PULLDOWN_32, TREL_PULLDOWN_FRAMES_23, TREL_PULLDOWN_FRAMES_32}) {
        for (const BPictures structure : {BPictures::Plain, BPictures::Pyramid}) {
            trelVideoSettings settings = small_settings(structure == BPictures::Plain ? 2 : 3, structure);
            // Rests on the order of the constants: the two modes that show fields come no higher
            // than TREL_PULLDOWN_32, the two that repeat frames come above it.
            settings.frame_rate = mode <= TREL_PULLDOWN_32 ? 29.97 : 59.94;
            settings.video_pulldown_flag = mode;
            SCOPED_TRACE(testing::Message() << "pulldown " << mode);
            expect_stamps_in_order(encode(settings, small_clip(13)));
        }
    }
}

// A host's frames and their times, over B pyramids of frames or one B picture between pairs of fields. Pulldown is for
// progressive frames only. Steps back stay within the bound that hosts may rely on; HoldForStepsBackUpToTheBound tests
// it.
struct TimedRun {
    const char* name;
    int preset;
    int pal;
    int width;
    int height;
    int pulldown = TREL_PULLDOWN_NONE;
    std::int32_t frame_offset = 0;  // given with frame kGapFrame
    // When the host gives its own times: that of a frame, in `time_unit`.
    std::uint64_t (*host_time)(int frame) = nullptr;
    std::uint32_t time_unit = TREL_TIME_100NS;
};

constexpr int kTimedFrames = 24;
constexpr int kGapFrame = 10;
// 450 x 1001 = 450,450 units of 27 MHz, the length of a field at 60000/1001 fields a second.
constexpr std::int64_t kNtscField = TREL_STAMPS_PER_SECOND / 60000 * 1001;

// 400,000 x 100 ns is a frame at 25 frames a second; the host's clock leaps by one more at the gap.
std::uint64_t time_with_a_jump(int frame) {
    return 400000ull * (frame + (frame >= kGapFrame ? 1 : 0));
}

// Film at 24000/1001 frames a second shown 2:3, timed by the fields of the cadence or by the film's own rate.
std::uint64_t time_on_the_cadence(int frame) {
    // Two frames take five fields, so frames 0, 1, 2 and 3 start at fields 0, 2, 5 and 7.
    return (5ull * (frame / 2) + 2 * (frame % 2)) * kNtscField;
}

std::uint64_t time_at_film_rate(int frame) {
    // 1001/24000 s is 41.7083 ms, or 417,083 units of 100 ns. The frames are evenly spaced and so
    // leave the grid of fields: frame 1 is due at 41.7 ms, where the cadence has it at 33.4 ms.
    return 417083ull * frame;
}

// The host's time of a frame in 27 MHz units, from the time that the run without options gives it.
std::int64_t expected_time(const TimedRun& run, int frame, std::int64_t plain) {
    // The offset is converted with the field period of 25 frames a second, so a run with a frame
    // offset has to be PAL.
    if (!run.host_time) return plain + (frame >= kGapFrame ? run.frame_offset * kFieldPeriod : 0);
    const auto time = static_cast<std::int64_t>(run.host_time(frame));
    // Multiplies before it divides, so only the last fraction is lost: 417,083 x 27 / 10 gives
    // 1,126,124.
    return run.time_unit == TREL_TIME_27MHZ ? time : time * 27 / 10;
}

Encoded encode_timed_run(const TimedRun& run, bool with_options) {
    trelVideoSettings settings{};
    trelVideoDefaults(&settings, run.preset, run.pal);
    settings.def_horizontal_size = run.width;
    settings.def_vertical_size = run.height;
    settings.video_pulldown_flag = run.pulldown;
    // Sized once, before any address is taken. The options point into it, so it must not grow in
    // the loop, and it has to last until the encoding returns.
    std::vector<UserInfoBlock> blocks(kTimedFrames);
    std::map<std::size_t, Options> options;
    for (int frame = 0; with_options && frame < kTimedFrames; ++frame) {
        if (run.host_time) {
            blocks[frame] = {run.host_time(frame), {}, run.time_unit};
            options[frame][TREL_FRAME_USER_INFO] = &blocks[frame];
        }
        if (run.frame_offset != 0 && frame == kGapFrame) options[frame][TREL_FRAME_OFFSET] = &run.frame_offset;
    }
    return encode_with_options(settings, make_clip(Content::Interlace, run.width, run.height, kTimedFrames), options);
}

// GoogleTest finds this by its name and prints a run as its title.
void PrintTo(const TimedRun& run, std::ostream* out) {
    *out << run.name;
}

class StampsOfTimedRuns : public testing::TestWithParam<TimedRun> {};

// Checks that options change the stamps and nothing in the picture structure, then works out each
// presentation stamp from the plain run. At an offset of 10, frame 10 moves from 20 to 30 field
// periods after the first picture. With the time jump its host time is 4,400,000 x 100 ns, or 22
// field periods, so it moves by 2.
TEST_P(StampsOfTimedRuns, DecodeInOrderAndPresentAtTheHostsTimes) {
    const TimedRun& run = GetParam();
    const Encoded plain = encode_timed_run(run, false);
    const Encoded timed = encode_timed_run(run, true);
    // Units of the two encodings are compared by index from here on, so a difference in number has
    // to end the test.
    ASSERT_EQ(timed.units.size(), plain.units.size());
    // Gaps move the time codes of the pictures, but neither their order nor their delays.
    const HeaderTrace plain_headers = trace_headers(plain.stream);
    const HeaderTrace timed_headers = trace_headers(timed.stream);
    for (const char* element : {"pic_struct", "cpb_removal_delay", "dpb_output_delay"}) {
        EXPECT_EQ(timed_headers.all(element), plain_headers.all(element)) << element;
    }

    // The run without options presents every picture in display order, so its stamps number the fields.
    std::vector<std::size_t> display;
    for (std::size_t unit = 0; unit < plain.units.size(); ++unit) {
        if (plain.units[unit].is_picture()) display.push_back(unit);
    }
    const auto presentation = [](const Encoded& encoded, std::size_t unit) {
        return static_cast<std::int64_t>(encoded.units[unit].timing.presentation_stamp);
    };
    std::ranges::sort(display, {}, [&](std::size_t unit) { return presentation(plain, unit); });
    // 1 with frame pictures and 2 with field pictures, where 24 frames give 48 units. Dividing a
    // display position by it gives the frame, so positions 20 and 21 are both frame 10.
    const std::size_t fields_per_picture = display.size() / kTimedFrames;
    for (std::size_t position = 0; position < display.size(); ++position) {
        const int frame = static_cast<int>(position / fields_per_picture);
        const std::size_t unit = display[position];
        const std::int64_t plain_time =
            presentation(plain, display[frame * fields_per_picture]) - presentation(plain, display[0]);
        // The shift is taken from the frame's first picture, so a second field keeps its distance
        // from the first. Starting from the plain stamp keeps the delay of presentation in the
        // expected value.
        const std::int64_t expected = presentation(plain, unit) + expected_time(run, frame, plain_time) - plain_time;
        EXPECT_EQ(presentation(timed, unit), expected) << "frame " << frame << ", unit " << unit;
    }

    expect_stamps_in_order(timed);
}

// GoogleTest makes these part of the test names, so they must be unique within a suite and hold
// nothing but letters and digits.
std::string name_of_run(const testing::TestParamInfo<TimedRun>& run) {
    return run.param.name;
}

// Small pictures of either kind; film is NTSC.
TimedRun timed_run(const char* name, int preset, int pulldown = TREL_PULLDOWN_NONE) {
    // The DVD preset stands for the field pictures here and needs the larger size; the interlace
    // mode itself is left as the preset has it.
    const bool fields = preset == TREL_PRESET_MAIN_DVD;
    const int pal = pulldown == TREL_PULLDOWN_NONE ? TREL_PAL : TREL_NTSC;
    return {name, preset, pal, fields ? 352 : 176, fields ? 288 : 144, pulldown};
}

// Works on its own copy of the run, so a run can be adapted inside the list of values.
TimedRun with_frame_offset(TimedRun run, std::int32_t offset) {
    run.frame_offset = offset;
    return run;
}

TimedRun with_host_times(TimedRun run, std::uint64_t (*host_time)(int), std::uint32_t unit = TREL_TIME_100NS) {
    run.host_time = host_time;
    run.time_unit = unit;
    return run;
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, StampsOfTimedRuns,
    testing::Values(with_frame_offset(timed_run("FrameOffset2", TREL_PRESET_MAIN), 2),
                    with_frame_offset(timed_run("FrameOffset10", TREL_PRESET_MAIN), 10),
                    with_frame_offset(timed_run("FrameOffsetBack4", TREL_PRESET_MAIN), -4),
                    with_host_times(timed_run("TimeJump", TREL_PRESET_MAIN), time_with_a_jump),
                    with_frame_offset(timed_run("FieldsFrameOffset2", TREL_PRESET_MAIN_DVD), 2),
                    with_frame_offset(timed_run("FieldsFrameOffset10", TREL_PRESET_MAIN_DVD), 10),
                    with_frame_offset(timed_run("FieldsFrameOffsetBack2", TREL_PRESET_MAIN_DVD), -2),
                    with_host_times(timed_run("FieldsTimeJump", TREL_PRESET_MAIN_DVD), time_with_a_jump)),
    name_of_run);

INSTANTIATE_TEST_SUITE_P(Pulldown, StampsOfTimedRuns,
                         testing::Values(with_host_times(timed_run("OnTheCadence", TREL_PRESET_MAIN, TREL_PULLDOWN_23),
                                                         time_on_the_cadence, TREL_TIME_27MHZ),
                                         with_host_times(timed_run("AtFilmRate", TREL_PRESET_MAIN, TREL_PULLDOWN_23),
                                                         time_at_film_rate)),
                         name_of_run);

// How a host steps its times back: with TREL_FRAME_OFFSET, or in its own times in either unit.
enum class StepBy { FrameOffset, HostTime100ns, HostTime27MHz };

// The times step back twice, in the middle and on the last frame, each time by the bound that hosts may rely on less
// `fields_inside` field periods. The bound is the delay of presentation and a field period with frame pictures, MBAFF
// included, and the delay with field pictures.
struct StepBack {
    const char* name;
    int preset;
    int pal;
    int width;
    int height;
    int interlace_mode;
    int frames;
    StepBy by;
    int fields_inside;
};

struct SteppedRun {
    trelVideoSettings settings{};
    Clip clip;
    std::int64_t field = 0;  // the field period, at 27 MHz
    std::int32_t step = 0;   // field periods
    Encoded plain;           // without steps
};

// How many steps a frame comes after.
int steps_up_to(const StepBack& test, int frame) {
    // With 24 frames, frames 0 to 11 have no step before them, 12 to 22 have one, and 23 has two.
    // Frame -1, which is asked for at the first frame, has none either.
    return (frame >= test.frames / 2 ? 1 : 0) + (frame >= test.frames - 1 ? 1 : 0);
}

SteppedRun plain_run(const StepBack& test) {
    SteppedRun run;
    trelVideoDefaults(&run.settings, test.preset, test.pal);
    run.settings.def_horizontal_size = test.width;
    run.settings.def_vertical_size = test.height;
    run.settings.interlace_mode = test.interlace_mode;
    run.clip = make_clip(Content::Interlace, test.width, test.height, test.frames);
    run.plain = encode(run.settings, run.clip);
    // The two settings give the time of a frame, hence the halving. With 1001 and 30000 it is
    // 27,000,000 x 1001 / 30000 / 2 = 450,450. The product is beyond 32 bits, and dividing 1001 by
    // 30000 first would give 0, so it starts in 64 bits and multiplies first.
    run.field = std::int64_t{TREL_STAMPS_PER_SECOND} * run.settings.num_units_in_tick / run.settings.time_scale / 2;
    const TimingRecord& first = run.plain.units.at(0).timing;
    // The first picture shows the delay of presentation directly, as the distance between its two
    // stamps. The bound is thus measured from the encoding and not written down for each case: a
    // delay of 4 with frame pictures gives a bound of 5, and a step of 5 or, one field inside, of
    // 4.
    const std::int64_t delay =
        (signed_stamp(first.presentation_stamp) - signed_stamp(first.decoding_stamp)) / run.field;
    const int bound = static_cast<int>(delay) + (test.interlace_mode == TREL_INTERLACE_FIELDS ? 0 : 1);
    run.step = bound - test.fields_inside;
    return run;
}

Encoded encode_stepping_back(const StepBack& test, const SteppedRun& run) {
    // Lives outside the loop because the options hold its address until the encoding is done.
    const std::int32_t offset = -run.step;
    std::vector<UserInfoBlock> blocks(test.frames);
    std::map<std::size_t, Options> options;
    for (int frame = 0; frame < test.frames; ++frame) {
        // With a step of 5, frame 11 is at 22 field periods and frame 12 at 24 - 5 = 19; frame 22
        // is at 39 and frame 23 at 46 - 10 = 36. The first step comes in the middle of the clip,
        // late enough to keep the time from falling below zero, which the unsigned field of the
        // block could not hold.
        const std::int64_t time = (2 * frame - run.step * steps_up_to(test, frame)) * run.field;
        switch (test.by) {
            case StepBy::FrameOffset:
                // An offset stays in force, so it is given just with the two frames at which the
                // number of steps changes. Giving it with each later frame would add it up again.
                if (steps_up_to(test, frame) != steps_up_to(test, frame - 1)) {
                    options[frame][TREL_FRAME_OFFSET] = &offset;
                }
                // Goes on to the next frame, past the line that attaches a host time, so the two
                // ways of stepping are never mixed in one run.
                continue;
            case StepBy::HostTime100ns:
                // A PAL field period is 200,000 units of 100 ns, but an NTSC one is 166,833 and a
                // third, so cases in this unit must be PAL or the expected stamps would be off by
                // rounding.
                EXPECT_EQ(time * 10 % 27, 0) << "a field period in whole units of 100 ns";
                blocks[frame] = {static_cast<std::uint64_t>(time * 10 / 27), {}, TREL_TIME_100NS};
                break;
            case StepBy::HostTime27MHz: blocks[frame] = {static_cast<std::uint64_t>(time), {}, TREL_TIME_27MHZ}; break;
        }
        options[frame][TREL_FRAME_USER_INFO] = &blocks[frame];
    }
    return encode_with_options(run.settings, run.clip, options);
}

// Every picture is shown as much earlier than without steps as the steps before it say.
void expect_shown_earlier_by_the_steps(const StepBack& test, const SteppedRun& run, const Encoded& stepped) {
    // An assertion leaves just this helper; the caller goes on with its other checks.
    ASSERT_EQ(stepped.units.size(), run.plain.units.size());
    // Time since the first picture, which no step touches, so the delay of presentation drops out
    // on both sides.
    const auto shown = [](const Encoded& encoded, std::size_t unit) {
        return signed_stamp(encoded.units[unit].timing.presentation_stamp) -
               signed_stamp(encoded.units[0].timing.presentation_stamp);
    };
    for (std::size_t unit = 0; unit < stepped.units.size(); ++unit) {
        if (!run.plain.units[unit].is_picture()) continue;
        // Both fields of a frame give the same number: frame 12 has fields at 24 and 25, and
        // either halves to 12.
        const int frame = static_cast<int>(shown(run.plain, unit) / run.field / 2);
        EXPECT_EQ(shown(stepped, unit), shown(run.plain, unit) - run.step * steps_up_to(test, frame) * run.field)
            << "unit " << unit << ", frame " << frame;
    }
}

// The least time from the decoding of a unit to the presentation of the picture after it.
std::int64_t least_lead(const Encoded& encoded) {
    // Without a second picture this value is returned as it is, and the comparison with a field
    // period then fails. For the pyramid's stamps without steps, (0, 4), (2, 12), (4, 8), (6, 6)
    // and (8, 10), the leads are 12, 6, 2 and 4 field periods, so the least is 2.
    std::int64_t least = INT64_MAX;
    for (std::size_t unit = 1; unit < encoded.units.size(); ++unit) {
        if (!encoded.units[unit].is_picture()) continue;
        least = std::min(least, signed_stamp(encoded.units[unit].timing.presentation_stamp) -
                                    signed_stamp(encoded.units[unit - 1].timing.decoding_stamp));
    }
    return least;
}

TEST(Stamps, HoldForStepsBackUpToTheBound) {
    constexpr int kFrames = TREL_INTERLACE_PROGRESSIVE;
    constexpr int kFields = TREL_INTERLACE_FIELDS;
    constexpr int kMbaff = TREL_INTERLACE_MBAFF;
    constexpr int kBaseline = TREL_PRESET_BASELINE;
    constexpr int kPyramid = TREL_PRESET_MAIN;
    constexpr int kDvd = TREL_PRESET_MAIN_DVD;
    const StepBack cases[] = {
        {"P pictures", kBaseline, TREL_PAL, 176, 144, kFrames, 24, StepBy::FrameOffset, 0},
        {"P pictures, inside", kBaseline, TREL_PAL, 176, 144, kFrames, 24, StepBy::FrameOffset, 1},
        {"P pictures, NTSC, inside", kBaseline, TREL_NTSC, 352, 240, kFrames, 16, StepBy::FrameOffset, 1},
        {"P pictures, 27 MHz", kBaseline, TREL_NTSC, 352, 240, kFrames, 16, StepBy::HostTime27MHz, 0},
        {"B pyramid", kPyramid, TREL_PAL, 176, 144, kFrames, 24, StepBy::FrameOffset, 0},
        {"B pyramid, inside", kPyramid, TREL_PAL, 176, 144, kFrames, 24, StepBy::FrameOffset, 1},
        {"B pyramid, 100 ns", kPyramid, TREL_PAL, 176, 144, kFrames, 24, StepBy::HostTime100ns, 0},
        {"fields", kDvd, TREL_PAL, 352, 288, kFields, 24, StepBy::FrameOffset, 0},
        {"fields, inside", kDvd, TREL_PAL, 352, 288, kFields, 24, StepBy::FrameOffset, 1},
        {"fields, NTSC", kDvd, TREL_NTSC, 352, 240, kFields, 16, StepBy::FrameOffset, 0},
        {"fields, 100 ns", kDvd, TREL_PAL, 352, 288, kFields, 24, StepBy::HostTime100ns, 0},
        {"fields, 27 MHz", kDvd, TREL_NTSC, 352, 240, kFields, 16, StepBy::HostTime27MHz, 0},
        {"MBAFF", kDvd, TREL_PAL, 352, 288, kMbaff, 24, StepBy::FrameOffset, 0},
        {"MBAFF, inside", kDvd, TREL_PAL, 352, 288, kMbaff, 24, StepBy::FrameOffset, 1},
        {"MBAFF, 27 MHz", kDvd, TREL_NTSC, 352, 240, kMbaff, 16, StepBy::HostTime27MHz, 0},
    };
    for (const StepBack& test : cases) {
        SCOPED_TRACE(test.name);
        // Has to come first: the size of the step is worked out from the delay seen in this
        // encoding.
        const SteppedRun run = plain_run(test);
        const Encoded stepped = encode_stepping_back(test, run);
        expect_shown_earlier_by_the_steps(test, run, stepped);
        expect_stamps_in_order(stepped);
        // At the bound some picture is due at most a field period after the unit before it is decoded, so a step one
        // field longer can leave no stamp between the two.
        if (test.fields_inside == 0) {
            EXPECT_LE(least_lead(stepped), run.field);
        }
    }
}

TEST(Delivery, AlwaysRequestsTheSizeThatTheStreamLikes) {
    const Clip clip = small_clip(3);
    const Encoded expected = encode(small_settings(), clip);
    for (const int chunk_size : {1, 100}) {
        Session session(small_settings());
        session.stream.chunk_size = chunk_size;
        ASSERT_EQ(session.init(), TREL_OK);
        ASSERT_EQ(session.put(clip), TREL_OK);
        ASSERT_EQ(session.done(), TREL_OK);

        std::size_t pieces = 0;
        // Each unit starts a new request, so the pieces are rounded up unit by unit: 250 bytes at
        // 100 a time take 3 requests. The last of them still asks for 100, though only 50 bytes
        // are left.
        for (const AccessUnit& unit : expected.units) pieces += (unit.bytes.size() + chunk_size - 1) / chunk_size;
        EXPECT_EQ(session.stream.requested, std::vector<int>(pieces, chunk_size));
        EXPECT_EQ(session.stream.bytes, expected.stream);
    }
}

TEST(Delivery, EndsForGoodWhenTheStreamRefuses) {
    // Long enough that half of the stream is already written during put(), so the refusal shows
    // there and not in done().
    const Clip clip = small_clip(20);
    const Bytes whole = encode(small_settings(2), clip).stream;
    const struct {
        int chunk_size;
        // Bytes go out one at a time where the capacity matters, so that the stream stops exactly
        // at it. The last two rows refuse by a chunk size that is not positive, with no limit on
        // the bytes.
        std::size_t capacity;
    } refusals[] = {{1, 0}, {1, whole.size() / 2}, {0, SIZE_MAX}, {-1, SIZE_MAX}};

    for (const auto& refusal : refusals) {
        SCOPED_TRACE(testing::Message() << refusal.chunk_size << " bytes at a time, " << refusal.capacity << " in all");
        Session session(small_settings(2));
        session.stream.chunk_size = refusal.chunk_size;
        session.stream.capacity = refusal.capacity;
        const MessageLog log;
        ASSERT_EQ(session.init(), TREL_OK);
        EXPECT_EQ(session.put(clip), TREL_FAILED);
        EXPECT_EQ(session.flush(), TREL_FAILED);

        // The stream would take everything again from here on, yet the session stays failed.
        // flush(true) succeeds but does not revive it: the put() and done() that follow still
        // fail.
        session.stream.chunk_size = 4096;
        session.stream.capacity = SIZE_MAX;
        EXPECT_EQ(session.flush(true), TREL_OK);
        EXPECT_EQ(session.put(clip[0]), TREL_FAILED);
        EXPECT_EQ(session.done(), TREL_FAILED);
        // With a chunk size of 0 or less nothing is taken, and the capacity of SIZE_MAX would lead
        // far beyond the end of the expected bytes.
        const std::size_t accepted = refusal.chunk_size > 0 ? refusal.capacity : 0;
        EXPECT_EQ(session.stream.bytes, Bytes(whole.begin(), whole.begin() + accepted));
        // Several calls fail, but the refusal is reported once.
        EXPECT_THAT(log.lines(Printer::Error), ElementsAre(kRefusalMessage));
    }
}

TEST(Delivery, FailsTheLastCallWhenOnlyTheTailIsRefused) {
    const Clip clip = small_clip(3);
    const Encoded whole = encode(small_settings(2), clip);
    // The first value cuts off the end of sequence and the last byte of the final picture, the
    // second just the last byte of the stream. In both put() still succeeds, so the refused bytes
    // are first written in done().
    for (const std::size_t missing : {whole.units.back().bytes.size() + 1, std::size_t{1}}) {
        Session session(small_settings(2));
        session.stream.chunk_size = 1;
        session.stream.capacity = whole.stream.size() - missing;
        ASSERT_EQ(session.init(), TREL_OK);
        ASSERT_EQ(session.put(clip), TREL_OK);
        EXPECT_EQ(session.done(), TREL_FAILED);
        EXPECT_EQ(session.init(), TREL_OK) << "the failed session is closed all the same";
    }
}

}  // namespace
}  // namespace trelvideo::test
