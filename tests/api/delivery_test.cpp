#include <cstring>

#include "api/small_video.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::Pair;

constexpr std::int64_t kFieldPeriod = TREL_STAMPS_PER_SECOND / 50;
constexpr const char* kRefusalMessage = "H.264/AVC Error: Unable to transfer data to the output stream.";

// Decoding and presentation stamp of each picture, in field periods at 25 frames a second.
std::vector<std::pair<double, double>> stamps_of(const Encoded& encoded) {
    const auto periods = [](std::uint64_t stamp) {
        return static_cast<double>(static_cast<std::int64_t>(stamp)) / kFieldPeriod;
    };
    std::vector<std::pair<double, double>> stamps;
    for (const AccessUnit& unit : encoded.units) {
        if (!unit.is_picture()) continue;
        stamps.emplace_back(periods(unit.timing.decoding_stamp), periods(unit.timing.presentation_stamp));
    }
    return stamps;
}

TEST(SideRecords, SurroundTheBytesInAFixedOrder) {
    const UserInfoBlock info{};
    const Clip clip = small_clip(2);
    Session session(small_settings());
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip[0]), TREL_OK);
    ASSERT_EQ(session.put(clip[1], {{TREL_FRAME_USER_INFO, &info}}), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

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

TEST(SideRecords, DescribeTheSequenceItsGroupsAndItsPictures) {
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_MAIN, kWidth, kHeight, TREL_RATE_VARIABLE, 128000);
    use_b_pictures(settings, 2, BPictures::References);
    settings.scene_change_detection = 0;
    settings.idr_interval = 3;
    settings.idr_frequency = 2;
    settings.write_sps = settings.write_pps = TREL_REPEAT_AT_INTRA;
    const Encoded encoded = encode(settings, small_clip(5));
    ASSERT_EQ(unit_types(encoded.units), "IiBBP.");

    std::vector<std::array<int, 2>> types_and_flags;
    for (const AccessUnit& unit : encoded.units) {
        EXPECT_EQ(unit.timing.size, unit.bytes.size());
        EXPECT_EQ(unit.timing.reserved, 0u);
        types_and_flags.push_back({unit.timing.coding_type, unit.timing.flags});
    }
    EXPECT_THAT(types_and_flags, ElementsAre(std::array{1, 3}, std::array{1, 3}, std::array{3, 0}, std::array{3, 0},
                                             std::array{2, 0}, std::array{3, 0}));
    for (const int unit : {0, 1}) {
        EXPECT_THAT(encoded.units[unit].sequence.value(), FieldsAre(0, 3, 128000, 256000, 0, 32000));
        EXPECT_THAT(encoded.units[unit].gop.value(), FieldsAre(16, 3, 3, 2, unit == 0 ? 16 : 0, Each(0)));
    }
    EXPECT_THAT(encoded.units[2].picture.value(), FieldsAre(3, 0, 0, Each(0)));
}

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
    EXPECT_DOUBLE_EQ(second.kbit_per_second, second.kilobits * 25 / 2);
    EXPECT_DOUBLE_EQ(second.frames_per_second, 2000.0 / std::max(second.elapsed_ms, 1u));
    EXPECT_NEAR(second.picture_psnr.y, psnr(clip[1].planes[0], encoded.previews[1].planes[0]), 1e-6);
    EXPECT_NEAR(second.picture_psnr.cr, psnr(clip[1].planes[2], encoded.previews[1].planes[2]), 1e-6);
    EXPECT_GT(second.overall_psnr.y, second.picture_psnr.y);
    EXPECT_LT(second.overall_psnr.y, first.picture_psnr.y);
    EXPECT_THAT((std::array{second.min_qp, second.max_qp, second.average_qp}), Each(33));
}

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
    EXPECT_THAT(stamps_of(encode(small_settings(1), small_clip(3))), ElementsAre(Pair(0, 2), Pair(2, 6), Pair(4, 4)));
    EXPECT_THAT(log.lines(Printer::Trace), Contains("H.264/AVC: DTS = 40 (2), PTS = 120 (4)"));

    EXPECT_THAT(stamps_of(encode(small_settings(), small_clip(2))), ElementsAre(Pair(0, 2), Pair(2, 4)));
    EXPECT_THAT(stamps_of(encode(small_settings(3, BPictures::Pyramid), small_clip(5))),
                ElementsAre(Pair(0, 4), Pair(2, 12), Pair(4, 8), Pair(6, 6), Pair(8, 10)));
}

TEST(Stamps, StartAtTheFirstFramesNumberAndSkipTheHostsGaps) {
    trelVideoSettings settings = small_settings();
    settings.timestamp_offset = 50;
    const std::int32_t gap = 6;
    const std::int32_t back = -2;
    const Encoded encoded = encode_with_options(settings, small_clip(4),
                                                {{1, {{TREL_FRAME_OFFSET, &gap}}}, {3, {{TREL_FRAME_OFFSET, &back}}}});
    EXPECT_THAT(stamps_of(encoded), ElementsAre(Pair(100, 102), Pair(108, 110), Pair(110, 112), Pair(110, 112)));
}

TEST(Stamps, FollowTheHostsTimeInEitherUnitAndReturnItsBlock) {
    trelVideoSettings settings = small_settings();
    settings.interlace_mode = TREL_INTERLACE_FIELDS;
    const UserInfoBlock in_100ns{400000, {1, 2, 3}, TREL_TIME_100NS};
    const UserInfoBlock in_27mhz{20 * kFieldPeriod, {4, 5, 6}, TREL_TIME_27MHZ};
    const Encoded encoded = encode_with_options(settings, small_clip(4),
                                                {{0, {{TREL_FRAME_USER_INFO, &in_100ns}}},
                                                 {1, {{TREL_FRAME_USER_INFO, &in_27mhz}}},
                                                 {3, {{TREL_FRAME_USER_INFO, nullptr}}}});

    EXPECT_THAT(stamps_of(encoded), ElementsAre(Pair(2, 4), Pair(3, 5), Pair(20, 22), Pair(21, 23),  // given
                                                Pair(20, 22), Pair(21, 23),                          // still in force
                                                Pair(6, 8), Pair(7, 9)));                            // withdrawn
    EXPECT_EQ(std::memcmp(&encoded.units[5].user_info.value(), &in_27mhz, sizeof in_27mhz), 0);
    EXPECT_FALSE(encoded.units[6].user_info);
}

TEST(Stamps, NeverPresentAPictureBeforeItIsDecodedUnderPulldown) {
    for (const int mode : {TREL_PULLDOWN_23, TREL_PULLDOWN_32, TREL_PULLDOWN_FRAMES_23, TREL_PULLDOWN_FRAMES_32}) {
        for (const BPictures structure : {BPictures::Plain, BPictures::Pyramid}) {
            trelVideoSettings settings = small_settings(structure == BPictures::Plain ? 2 : 3, structure);
            settings.frame_rate = mode <= TREL_PULLDOWN_32 ? 29.97 : 59.94;
            settings.video_pulldown_flag = mode;
            for (const auto& [decoding, presentation] : stamps_of(encode(settings, small_clip(13)))) {
                EXPECT_LE(decoding, presentation) << "pulldown " << mode;
            }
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
        for (const AccessUnit& unit : expected.units) pieces += (unit.bytes.size() + chunk_size - 1) / chunk_size;
        EXPECT_EQ(session.stream.requested, std::vector<int>(pieces, chunk_size));
        EXPECT_EQ(session.stream.bytes, expected.stream);
    }
}

TEST(Delivery, EndsForGoodWhenTheStreamRefuses) {
    const Clip clip = small_clip(20);
    const Bytes whole = encode(small_settings(2), clip).stream;
    const struct {
        int chunk_size;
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

        session.stream.chunk_size = 4096;
        session.stream.capacity = SIZE_MAX;
        EXPECT_EQ(session.flush(true), TREL_OK);
        EXPECT_EQ(session.put(clip[0]), TREL_FAILED);
        EXPECT_EQ(session.done(), TREL_FAILED);
        const std::size_t accepted = refusal.chunk_size > 0 ? refusal.capacity : 0;
        EXPECT_EQ(session.stream.bytes, Bytes(whole.begin(), whole.begin() + accepted));
        EXPECT_THAT(log.lines(Printer::Error), ElementsAre(kRefusalMessage));
    }
}

TEST(Delivery, FailsTheLastCallWhenOnlyTheTailIsRefused) {
    const Clip clip = small_clip(3);
    const Encoded whole = encode(small_settings(2), clip);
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
