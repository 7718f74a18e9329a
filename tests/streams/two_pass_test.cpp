// Two passes over real pictures, judged by the stream of the second.

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>

#include "streams/rate_control.h"
#include "support/ffmpeg.h"
#include "support/temporary_directory.h"

namespace trelvideo::test::rate {
namespace {

using S = trelVideoSettings;

constexpr const char* kFile = "avcstat.log";
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordSize = 68;

Bytes statistics_of(const S& settings, const Clip& clip) {
    MetaDataStream meta;
    encode(settings, clip, {.init = {{TREL_INIT_FIRST_PASS, &meta}}});
    return meta.stored;
}

Encoded second_pass(const S& settings, const Clip& clip, const Bytes& statistics) {
    MetaDataStream meta;
    meta.stored = statistics;
    return encode(settings, clip, {.init = {{TREL_INIT_SECOND_PASS, &meta}}});
}

struct Layout {
    const char* name;
    int mode;
    int interlace_mode = TREL_INTERLACE_PROGRESSIVE;
    BPictures b_pictures = BPictures::Plain;
    int pulldown = TREL_PULLDOWN_NONE;

    S settings() const {
        S result = settings_for(mode);
        use_b_pictures(result, b_pictures == BPictures::Pyramid ? 3 : 2, b_pictures);
        result.interlace_mode = interlace_mode;
        result.video_pulldown_flag = pulldown;
        result.frame_rate = 29.97;
        return repaired(result);
    }

    friend void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }
};

constexpr Layout kLayouts[] = {
    {"ConstantFrames", TREL_RATE_CONSTANT},
    {"ConstantFields", TREL_RATE_CONSTANT, TREL_INTERLACE_FIELDS},
    {"VariableFields", TREL_RATE_VARIABLE, TREL_INTERLACE_FIELDS},
    {"VariablePyramid", TREL_RATE_VARIABLE, TREL_INTERLACE_PROGRESSIVE, BPictures::Pyramid},
    {"VariableMbaffPulldown", TREL_RATE_VARIABLE, TREL_INTERLACE_MBAFF, BPictures::Plain, TREL_PULLDOWN_23},
};

// Each test runs in an empty directory, where the statistics file appears.
class TwoPasses : public testing::TestWithParam<Layout> {
protected:
    TwoPasses() { std::filesystem::current_path(directory_.path()); }
    ~TwoPasses() override { std::filesystem::current_path(previous_directory_); }

    // A range applies to the pass of the session before. The instance keeps the statistics of the stream, but the file
    // is gone by then and has to be put back.
    Encoded second_pass_over(const StatsRange& range, const Clip& clip, bool through_stream = false) {
        Session session(settings_);
        MetaDataStream meta;
        meta.stored = statistics_;
        directory_.write(kFile, statistics_);
        EXPECT_EQ(session.init(through_stream ? Options{{TREL_INIT_SECOND_PASS, &meta}}
                                              : Options{{TREL_INIT_STATS_FILE, nullptr}}),
                  TREL_OK);
        EXPECT_EQ(session.done(), TREL_OK);
        directory_.write(kFile, statistics_);
        EXPECT_EQ(session.init({{TREL_INIT_STATS_RANGE, &range}}), TREL_OK);
        EXPECT_EQ(session.put(clip), TREL_OK);
        EXPECT_EQ(session.done(), TREL_OK);
        return session.result();
    }

    const S settings_ = GetParam().settings();
    const Clip clip_ = easy_then_hard();
    const Bytes statistics_ = statistics_of(settings_, clip_);
    const std::uint32_t records_per_frame_ = settings_.interlace_mode == TREL_INTERLACE_FIELDS ? 2 : 1;

private:
    const TemporaryDirectory directory_;
    const std::filesystem::path previous_directory_ = std::filesystem::current_path();
};

// The types, and the delays and structures of the picture timing messages.
std::pair<std::string, std::vector<std::int64_t>> timing_of(const Encoded& coded) {
    const HeaderTrace trace = trace_headers(coded.stream);
    std::vector<std::int64_t> values;
    for (const char* name : {"cpb_removal_delay", "dpb_output_delay", "pic_struct"}) {
        for (const std::int64_t value : trace.all(name)) values.push_back(value);
    }
    return {unit_types(coded.units), values};
}

TEST_P(TwoPasses, KeepTheBufferAndTheTimingOfTheFirstThroughTheFileAndTheStreamAlike) {
    const EncodeOptions through_file = {.init = {{TREL_INIT_STATS_FILE, nullptr}}};
    const Encoded first = encode(settings_, clip_, through_file);
    const Encoded second = encode(settings_, clip_, through_file);
    EXPECT_TRUE(conforms(first));
    EXPECT_TRUE(conforms(second));
    EXPECT_EQ(timing_of(second), timing_of(first));
    EXPECT_TRUE(second.stream != first.stream);
    EXPECT_TRUE(second.stream == second_pass(settings_, clip_, statistics_).stream);
}

// As after an aborted first pass. The cuts fall at each place in a group of B pictures.
TEST_P(TwoPasses, GoOnWhenTheRecordsRunOut) {
    for (std::size_t records = 1; records <= 4; ++records) {
        const Bytes cut(statistics_.begin(), statistics_.begin() + kHeaderSize + (records + 18) * kRecordSize);
        EXPECT_TRUE(conforms(second_pass(settings_, clip_, cut))) << records;
    }
}

TEST_P(TwoPasses, KeepTheBufferWithTheStatisticsOfOtherContent) {
    const Clip other = scenes({{Content::Noise, 20}, {Content::Flat, 10}});
    EXPECT_TRUE(conforms(second_pass(settings_, other, statistics_)));
}

// The look-ahead stays off, so the bytes are not those of a first pass that was asked for.
TEST_P(TwoPasses, BecomeAFirstPassWhenTheStatisticsAreOfNoUse) {
    const Encoded fallback = second_pass(settings_, clip_, {statistics_.begin(), statistics_.end() - 1});
    EXPECT_TRUE(conforms(fallback));
    EXPECT_TRUE(second_pass_over({1000, 0}, clip_).stream == fallback.stream);
    EXPECT_TRUE(second_pass_over({INT32_MAX, INT32_MAX}, clip_).stream == fallback.stream);
    EXPECT_TRUE(second_pass_over({UINT32_MAX, UINT32_MAX}, clip_).stream == fallback.stream);
}

// One range starts at an IDR picture, the other inside a group of B pictures; both end before the frames do. From the
// first I picture on, the range's records give the types.
TEST_P(TwoPasses, CodeARangeWithoutWaitingForTheTimeBeforeIt) {
    const auto longest_delay = [](const Encoded& coded) {
        return std::ranges::max(trace_headers(coded.stream).all("dpb_output_delay"));
    };
    const auto display_types = [](const Encoded& coded) { return unit_types(in_display_order(coded.units)); };
    const Encoded whole = second_pass(settings_, clip_, statistics_);
    for (const std::uint32_t first : {12, 14}) {
        const StatsRange range = {first * records_per_frame_, 15 * records_per_frame_};
        const Clip frames(clip_.begin() + first, clip_.end());
        const Encoded coded = second_pass_over(range, frames);
        EXPECT_TRUE(conforms(coded)) << "from " << first;
        EXPECT_LE(longest_delay(coded), longest_delay(whole)) << "from " << first;
        const std::size_t from = display_types(whole).find('I', range.first_record);
        const std::size_t count = range.first_record + range.record_count - from;
        EXPECT_EQ(display_types(coded).substr(from - range.first_record, count),
                  display_types(whole).substr(from, count))
            << "from " << first;
        EXPECT_TRUE(second_pass_over(range, frames, true).stream == coded.stream) << "from " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(, TwoPasses, testing::ValuesIn(kLayouts), testing::PrintToStringParamName());

// Each word of a record in turn. Whether the change is refused or believed, the stream must be sound.
TEST(SecondPass, SurvivesDamageToItsRecords) {
    constexpr std::array<std::int32_t, 8> kValues = {0, 1, 2, 3, 40, 100000, 1 << 30, INT32_MAX};
    const Clip clip = scenes({{Content::Cut, 14}});
    const S settings = settings_for(TREL_RATE_CONSTANT);
    const Bytes statistics = statistics_of(settings, clip);
    std::mt19937 random(1);
    for (std::size_t word = 0; word < kRecordSize / 4; ++word) {
        Bytes damaged = statistics;
        const std::int32_t value = kValues[random() % kValues.size()];
        std::memcpy(&damaged[kHeaderSize + random() % clip.size() * kRecordSize + 4 * word], &value, sizeof value);
        EXPECT_TRUE(conforms(second_pass(settings, clip, damaged))) << "word " << word << " = " << value;
    }
}

TEST(SecondPass, MeetsTheAverageRate) {
    const Clip clip = scenes({{Content::Motion, 50}, {Content::Texture, 50}, {Content::Interlace, 50}});
    const S settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, TREL_RATE_VARIABLE, kBitRate / 3);
    const double bits = 8.0 * second_pass(settings, clip, statistics_of(settings, clip)).stream.size();
    EXPECT_NEAR(bits / clip.size() * settings.frame_rate / settings.bit_rate, 1, 0.03);
}

// A second pass has no mean QP of P pictures to hold a scene cut to.
TEST(SecondPass, GivesASceneCutAnOrdinaryQuantiser) {
    const Clip clip = scenes({{Content::Texture, 8}, {Content::Interlace, 8}});
    const S settings = settings_for(TREL_RATE_VARIABLE, kBitRate / 4);
    const std::vector<AccessUnit> units =
        in_display_order(second_pass(settings, clip, statistics_of(settings, clip)).units);
    ASSERT_TRUE(units[8].idr);
    EXPECT_GT(units[8].statistics.average_qp, 15);
}

}  // namespace
}  // namespace trelvideo::test::rate
