/*
 * Runs rate control through simulated streams and checks the rate reached, the statistics handed
 * from pass to pass and the fallbacks. Frames go through the picture queue into a coding hook that
 * asks for a QP, raises it until the size check accepts the picture, and reports the bits back.
 * The hook also collects the bits and the statistics records, so the output of one pass can feed
 * the next. Some tests call the facade directly with a picture made by hand.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/pipeline_fixture.h"
#include "engine/rate/rate_control_facade.h"
#include "support/temporary_directory.h"

namespace trelvideo {
namespace {

using Statistics = std::vector<std::uint8_t>;

constexpr int kHeaderSize = 8;
constexpr int kRecordSize = 68;
constexpr int kBitRate = 128000;

// Rate control over a stand-in for the picture coder, whose pictures halve with every 6 QP and turn three times as
// hard after 100 frames.
struct SimulatedPass : QueueFixture {
    // The settings keep the address of the input, so the caller's vector must live as long as
    // anything reads the statistics. The change runs last and can override the values set here.
    explicit SimulatedPass(const SettingsChange& change, const Statistics& input = {})
        : QueueFixture(params_with(
              [&](EncoderSettings& s) {
                  s.AvgBitrate = kBitRate;
                  s.HssRate = s.CpbSize = 2 * kBitRate;
                  s.CpbFullness = 45000;
                  s.MaxIntraPeriod = 25;
                  s.BFramesCount = 2;
                  s.StatsData = input.empty() ? nullptr : input.data();
                  s.StatsDataSize = static_cast<std::uint32_t>(input.size());
                  s.StatsRecordBuffer = record_buffer;
                  s.StatsRecordSizeRef = &record_size;
                  change(s);
              },
              176, 144)) {
        // The hook holds the address of this object, so a copied pass would still report to the
        // original.
        code = [this](CodingPicture& picture) { code_picture(picture); };
    }

    void run(int frames) {
        put_flat_frames(frames);
        flush();
    }

    void code_picture(CodingPicture& picture) {
        const double weight = picture.type == PictureType::I ? 4 : picture.type == PictureType::P ? 1 : 0.5;
        // A P frame of duration 2 takes 4000 bits at QP 26 and 2000 at QP 32. Display ordinals
        // count two per frame, so 200 is frame 100.
        const double bits_at_qp26 = 2000 * picture.duration * weight * (picture.display_ordinal < 200 ? 1 : 3);
        SliceStats stats;
        // min_qp keeps the rate control's own answer while max_qp climbs in the loop, so a test
        // can still look at the former.
        picture.min_qp = picture.max_qp = rc_picture_qp(rate_control, picture);
        for (;; ++picture.max_qp) {
            stats.residual_bits = static_cast<int>(bits_at_qp26 * std::exp2((26 - picture.max_qp) / 6.0));
            // Zero means that the size is accepted. One QP more makes the picture about 11%
            // smaller, and the assertion ends the search at the highest QP.
            if (rc_check_picture_size(rate_control, stats.residual_bits, gop_drain_state(queue)) == 0) break;
            ASSERT_LT(picture.max_qp, kMaxQp);
        }
        stats.qp_sum = picture.max_qp * params.picture_mb_count();
        rc_begin_picture(rate_control);
        rc_end_slice(rate_control, stats);
        rc_end_picture(rate_control, stats.residual_bits);
        // Filler is part of the rate, and is asked for after the picture has ended because it
        // depends on the final size.
        bits += stats.residual_bits + 8 * rc_filler_bytes(rate_control);
        // A second pass with sound statistics leaves the record size at 0, so its output stays
        // empty.
        if (params.settings.Pass != kSinglePass)
            output.insert(output.end(), record_buffer, record_buffer + record_size);
    }

    // Static, because the settings point at them before the members exist.
    static inline std::uint8_t record_buffer[kHeaderSize + kRecordSize];
    // Shared by all passes, so a record has to be copied out before another picture, of this pass
    // or a different one, overwrites it.
    static inline std::uint32_t record_size;

    Statistics output;
    double bits = 0;
};

SettingsChange in_pass(
    int pass, const SettingsChange& change = [](EncoderSettings&) {}) {
    // Captures by value, because the returned change outlives the arguments of this call.
    return [=](EncoderSettings& s) {
        s.Pass = pass;
        change(s);
    };
}

// The result is one header followed by a record per picture, and can be given to a second pass as
// it is. It is empty when the writing fails.
Statistics first_pass(
    int frames, const SettingsChange& change = [](EncoderSettings&) {}) {
    SimulatedPass pass(in_pass(kAnalysisPass, change));
    pass.run(frames);
    return pass.output;
}

TEST(RateControl, AnswersAloneAtFixedQp) {
    const EncoderParams params = params_with([](EncoderSettings& s) {
        s.RCMode = kFixedQp;
        s.QuantI = 20;
    });
    RateControlFacade facade(params);
    CodingPicture picture;
    for (const auto& [type, qp] :
         {std::pair{PictureType::I, 20}, {PictureType::B, 28}, {PictureType::ReferenceB, 25}}) {
        picture.type = type;
        EXPECT_EQ(rc_picture_qp(facade, picture), qp);
    }
    EXPECT_EQ(rc_check_picture_size(facade, 1 << 30, {}), 0);
    EXPECT_EQ(rc_initial_cpb_removal_delay(facade, picture), 45000);
}

TEST(RateControl, StartsByTheBitsPerMacroblockEvenAtASceneCut) {
    // With 16 macroblocks and 25 frames a second, 4096 bit/s come to 10.24 bits per macroblock,
    // and 16384 bit/s to 40.96.
    for (const auto& [bit_rate, qp] : {std::pair{4096, 28}, {16384, 21}, {1 << 20, 7}}) {
        const int rate = bit_rate;
        const EncoderParams params = params_with([&](EncoderSettings& s) { s.AvgBitrate = rate; });
        RateControlFacade facade(params);
        CodingPicture picture;
        picture.type_hint = TypeHint::SceneCut;
        EXPECT_EQ(rc_picture_qp(facade, picture), qp);
    }
}

TEST(RateControl, KeepsTheLevelsSizeLimitsWithoutABufferModel) {
    const EncoderParams params = params_with(
        [](EncoderSettings& s) {
            s.UseNalHRD = 0;
            s.Level = 31;
        },
        1280, 720);
    RateControlFacade facade(params);
    CodingPicture picture;
    picture.flags = kPictureFrame;
    picture.duration = 2;
    // The QP is not used, but this call tells the facade which picture the following size check is
    // about.
    rc_picture_qp(facade, picture);
    // The 3600 macroblocks of 384 bytes, compressed at least 4 to 1, may take 2764800 bits, so
    // 1235200 are too many.
    EXPECT_EQ(rc_check_picture_size(facade, 4000000, {}), 4000000 - 3600 * 384 * 8 / 4);
    rc_end_picture(facade, 1000);
    // Without a buffer model the 1000 bits just spent leave the reported fullness at its setting.
    EXPECT_EQ(rc_cpb_state(facade).after, params.settings.CpbFullness);
    EXPECT_EQ(rc_initial_cpb_removal_delay(facade, picture), 45000);

    picture.display_ordinal = picture.coding_ordinal = 2;
    picture.duration = 6;
    rc_picture_qp(facade, picture);
    // A later picture is limited by the macroblocks that the level may process since the one
    // before: 108000 / 25 = 4320. That time is the first picture's duration of 2, not this
    // picture's 6.
    EXPECT_NEAR(rc_check_picture_size(facade, 4000000, {}), 4000000 - 108000 / 25 * 384 * 8 / 4, 1);
}

TEST(RateControl, MeetsTheAverageRate) {
    constexpr int kSeconds = 20;
    const struct {
        int mode, pass, interlacing, hrd;
        double tolerance;
    } cases[] = {
        {kConstantBitRate, kSinglePass, kProgressive, 1, 0.05},
        {kVariableBitRate, kSinglePass, kProgressive, 1, 0.1},
        {kVariableBitRate, kSinglePass, kFieldPictures, 0, 0.1},
        {kVariableBitRate, kSecondPass, kProgressive, 1, 0.01},
        {kConstantBitRate, kSecondPass, kFieldPictures, 1, 0.03},
        {kVariableBitRate, kSecondPass, kProgressive, 0, 0.03},
    };
    for (const auto& c : cases) {
        const auto mode = [&](EncoderSettings& s) {
            s.RCMode = c.mode;
            s.InterlaceMode = c.interlacing;
            s.UseNalHRD = c.hrd;
        };
        // The single-pass cases are given statistics too; the check of the pass below shows that
        // they do not take them up.
        const Statistics statistics = first_pass(25 * kSeconds, mode);
        SimulatedPass pass(in_pass(c.pass, mode), statistics);
        // A second pass that rejects its statistics becomes an analysis pass, and the rate would
        // then say nothing about two passes.
        EXPECT_EQ(pass.rate_control.rc->pass, c.pass);
        pass.run(25 * kSeconds);
        // Filler is included. A tolerance of 0.01 allows 25600 bits either way from 20 * 128000 =
        // 2560000.
        EXPECT_NEAR(pass.bits / kSeconds / kBitRate, 1, c.tolerance) << "case " << &c - cases;
    }
}

TEST(TwoPasses, WriteTheSameStatisticsToTheFileAndTheHost) {
    const test::TemporaryDirectory directory;
    const auto with_file = [&](EncoderSettings& s) { s.StatFile = directory.path() / "stats"; };
    const Statistics statistics = first_pass(10, with_file);
    ASSERT_EQ(statistics.size(), kHeaderSize + 10U * kRecordSize);
    EXPECT_THAT(std::span(statistics).first(kHeaderSize), testing::ElementsAre('A', 'V', 'C', 'S', 7, 0, 68, 0));
    EXPECT_EQ(directory.read("stats"), std::string(statistics.begin(), statistics.end()));

    // These passes are built for their parameters alone. This one has no input in memory and so
    // reads the file; the one compared with it reads the memory.
    const auto records = rc_stats_read(SimulatedPass(in_pass(kSecondPass, with_file)).params).records;
    ASSERT_EQ(records.size(), 10U);
    EXPECT_EQ(records, rc_stats_read(SimulatedPass(in_pass(kSecondPass), statistics).params).records);
    // Records stand in coding order: the P picture shown as frame 3 comes second, ahead of the two
    // B pictures that are shown before it.
    EXPECT_EQ(records[1].type, PictureType::P);
    EXPECT_EQ(records[1].display_number, 3);
}

TEST(TwoPasses, StopWritingWhenTheFileFailsOrTheStreamRestarts) {
    const test::TemporaryDirectory directory;
    // A directory cannot be opened as a file for writing, and that failure stops the records to
    // the host as well.
    EXPECT_THAT(first_pass(3, [&](EncoderSettings& s) { s.StatFile = directory.path(); }), testing::IsEmpty());

    SimulatedPass pass(in_pass(kAnalysisPass));
    pass.run(3);
    gop_queue_reset(pass.queue);
    pass.run(3);
    // The three pictures after the reset add nothing, which leaves 8 + 3 * 68 = 212 bytes.
    EXPECT_EQ(pass.output.size(), kHeaderSize + 3U * kRecordSize);
}

TEST(TwoPasses, FallBackFromDamagedStatistics) {
    using Record = MultipassStatsRecord;
    const Statistics sound = first_pass(6);
    std::vector<Statistics> damaged = {
        {}, {sound.begin(), sound.begin() + kHeaderSize}, {sound.begin(), sound.end() - 1}};
    // Appends a sound copy, then raises one byte of that copy's header.
    for (const int header_byte : {0, 4, 6}) ++damaged.emplace_back(sound)[header_byte];
    // Six cases so far. Those added below keep a sound header and spoil one field of a record, and
    // the last loop leaves them out.
    const std::size_t unreadable = damaged.size();

    // Values that a record may not hold, at least not beside its other fields. A QP ends at 51,
    // for example, and a 176x144 picture has 99 macroblocks, so 100 intra ones are too many.
    const std::pair<std::size_t, std::int32_t> words[] = {
        {offsetof(Record, type), 4},
        {offsetof(Record, type_hint), -1},
        {offsetof(Record, pic_struct), 9},
        {offsetof(Record, pic_struct), 1},
        {offsetof(Record, flags), 2},
        {offsetof(Record, qp), 52},
        {offsetof(Record, display_number), -1},
        {offsetof(Record, presentation_time), INT32_MAX},
        {offsetof(Record, duration), 0},
        {offsetof(Record, cpb_removal_delay), -1},
        {offsetof(Record, residual_bits), 0},
        {offsetof(Record, header_bits), -1},
        {offsetof(Record, intra_mbs), 100},
        {offsetof(Record, detail), 101},
    };
    for (const auto& [offset, value] : words) {
        // The third record starts at byte 8 + 2 * 68 = 144. The bytes are copied because a byte
        // vector gives no alignment for a 32-bit store.
        std::memcpy(&damaged.emplace_back(sound)[kHeaderSize + 2 * kRecordSize + offset], &value, sizeof value);
    }
    for (const Statistics& statistics : damaged) {
        SimulatedPass pass(in_pass(kSecondPass), statistics);
        EXPECT_EQ(pass.rate_control.rc->pass, kAnalysisPass) << "case " << &statistics - damaged.data();
        pass.run(6);
        EXPECT_EQ(pass.output.size(), sound.size());
    }

    // Where no statistics were found, a range of them has nothing to keep: the first pass writes them anew.
    for (const Statistics& statistics : std::span(damaged).first(unreadable)) {
        SimulatedPass pass(in_pass(kSecondPass, [](EncoderSettings& s) { s.StatsFirstRecord = 1; }), statistics);
        pass.run(6);
        EXPECT_EQ(pass.output.size(), sound.size()) << "case " << &statistics - damaged.data();
    }
}

TEST(TwoPasses, TakeTypesFromTheRecordsAndGoOnWithoutThem) {
    const Statistics statistics = first_pass(6, [](EncoderSettings& s) { s.BFramesCount = 0; });
    SimulatedPass pass(in_pass(kSecondPass), statistics);
    pass.run(9);
    std::vector<int> order;
    for (const CodingPicture& picture : pass.pictures) order.push_back(picture.display_ordinal / 2);
    // Frames 0 to 5 follow the records, which were made without B pictures. After them the pass
    // goes by its own setting of two, so frame 8 is coded ahead of 6 and 7.
    EXPECT_THAT(order, testing::ElementsAre(0, 1, 2, 3, 4, 5, 8, 6, 7));
}

// Ranges that start at an IDR picture, start and end inside a group of B pictures, and lie beyond the records.
TEST(TwoPasses, CodeAnyRangeOfRecordsWithSoundDelaysAndQps) {
    for (const int interlacing : {kProgressive, kFieldPictures}) {
        const auto structure = [&](EncoderSettings& s) { s.InterlaceMode = interlacing; };
        const Statistics statistics = first_pass(40, structure);
        for (const auto& range : {std::pair{25, 0}, {0, 5}, {3, 8}, {40, 0}}) {
            SCOPED_TRACE(testing::Message() << "interlacing " << interlacing << ", from " << range.first);
            const auto in_range = [&](EncoderSettings& s) {
                structure(s);
                // Field coding writes two records per frame, so frame 25 starts at record 50. The
                // shift relies on kProgressive being 0 and kFieldPictures being 1.
                s.StatsFirstRecord = range.first << interlacing;
                s.StatsRecordCount = range.second << interlacing;
            };
            SimulatedPass pass(in_pass(kSecondPass, in_range), statistics);
            pass.run(15);
            EXPECT_THAT(pass.output, testing::IsEmpty());
            for (const CodingPicture& picture : pass.pictures) {
                // Output keeps display order at a fixed distance of one frame, wherever the range
                // starts. A P picture with display ordinal 6 that is decoded at time 2, for
                // instance, needs a delay of 6.
                EXPECT_EQ(picture.decode_time + picture.dpb_output_delay, picture.display_ordinal + 2);
                // This is the QP that the rate control asked for, before the size check could
                // raise it.
                EXPECT_THAT(picture.min_qp, testing::AllOf(testing::Ge(10), testing::Le(40)));
            }
        }
    }
}

}  // namespace
}  // namespace trelvideo
