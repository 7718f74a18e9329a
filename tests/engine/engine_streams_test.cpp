// Whole streams with settings that only the engine's own interface reaches.

#include <gmock/gmock.h>

#include <algorithm>

#include "engine/engine_host.h"
#include "engine/pipeline_fixture.h"
#include "engine/session.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;
using testing::Contains;
using testing::ElementsAre;
using testing::Gt;

constexpr std::array kStructures = {kProgressive, kFieldPictures, kMbaff};

// One row of the test below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct Variation {
    const char* name;
    EngineChanges changes;
    Content content;
    SyntaxElement sign;  // shows that the correction has left the setting alone
};

const EngineChange kMonochromeStream = {&S::ChromaFormat, kMonochrome};
const EngineChange kFilterInsideSlices = {&S::DeblockMode, kDeblockInsideSlices};
const EngineChange kThreeSlices = {&S::SliceArgument, 3};
const SyntaxElement kNoChroma = {"chroma_format_idc", 0};
const SyntaxElement kInsideSlices = {"disable_deblocking_filter_idc", 2};

// The rows that filter inside slices also ask for three slices, since a picture of one slice has
// no inner slice edge where filtering could stop. In the last row slice_type 6 is a B slice in a
// picture that holds B slices only.
const std::vector<Variation> kVariations = {
    {"Monochrome", {kMonochromeStream}, Content::Interlace, kNoChroma},
    {"MonochromeFade", {kMonochromeStream, {&S::BFramesCount, 0}}, Content::Fade, kNoChroma},
    {"MonochromeSlices", {kMonochromeStream, kThreeSlices, {&S::InsaneRDO, 1}}, Content::Cut, kNoChroma},
    {"FilterInsideSlices", {kFilterInsideSlices, kThreeSlices}, Content::Interlace, kInsideSlices},
    {"FilterInsideSlicesWithMasking",
     {kFilterInsideSlices, kThreeSlices, {&S::MaskingType, kMaskingTexture}, {&S::MaskingStrength, 100}},
     Content::Interlace,
     kInsideSlices},
    {"Only8x8Transform", {{&S::TransformType, kTransform8x8Only}}, Content::Cut, {"transform_8x8_mode_flag", 1}},
    {"NoMotionSearch", {{&S::EnableME, 0}}, Content::Motion, {"slice_type", 6}},
};

class EngineStreams : public testing::TestWithParam<Variation> {};

TEST_P(EngineStreams, DecodeInEveryStructureWithEitherEntropyCoder) {
    // 110 is not a multiple of 16, so the coded width is 7 macroblocks or 112 samples, and the
    // decoder must crop 2 away. The height gives 6 macroblock rows, which pair up for MBAFF and
    // split evenly between fields.
    const Clip clip = make_clip(GetParam().content, 110, 96, 10);
    std::vector<Recording> batch;
    for (const int structure : kStructures) {
        for (const int entropy : {kCavlc, kCabac}) {
            EngineChanges changes = GetParam().changes;
            changes.insert(changes.end(), {{&S::InterlaceMode, structure}, {&S::EntropyMode, entropy}});
            batch.push_back(encode_with_engine(changes, clip));
            // Exact decoding would also hold for a badly coded picture, so the last frame must
            // resemble its source too. Only luma is compared, as some rows code no chroma.
            EXPECT_GT(psnr(clip.back().planes[0], batch.back().previews.back().planes[0]), 30);
        }
    }
    expect_decoded_exactly(batch);
    EXPECT_THAT(trace_headers(batch.back().stream).all(GetParam().sign.name), Contains(GetParam().sign.value));
}

INSTANTIATE_TEST_SUITE_P(, EngineStreams, testing::ValuesIn(kVariations),
                         [](const auto& variation) { return variation.param.name; });

TEST(EngineStream, WithoutStartCodesIsOtherwiseTheSame) {
    const Clip clip = make_clip(Content::Motion, 64, 64, 5);
    const auto stream = [&](int annex_b) {
        const EngineChanges changes = {
            {&S::AnnexB, annex_b}, {&S::WriteAUD, 1}, {&S::WriteEOS, 1}, {&S::SliceArgument, 2}};
        EngineHost host(engine_settings(changes), 64, 64);
        const UserDataBlock block{TREL_USER_DATA_UNREGISTERED, 4, "text"};
        // The first frame goes in twice, this time with a user data block, so that the comparison
        // covers such a unit too.
        host.put(clip[0], nullptr, &block);
        host.encode(clip);
        EXPECT_EQ(host.engine->end_of_stream(), kOk);
        return host.recorder.result().stream;
    };

    const Bytes start_code = {0, 0, 0, 1};
    // Removes four-byte start codes until the search returns an empty range. Emulation prevention
    // keeps this pattern out of the NAL units themselves, so nothing else is lost. AnnexB 0 must
    // write just what is left: the units back to back, with nothing in place of the start codes.
    Bytes expected = stream(1);
    while (const auto found = std::ranges::search(expected, start_code)) expected.erase(found.begin(), found.end());
    EXPECT_EQ(stream(0), expected);
}

TEST(EngineStream, StartsItsOrderCountsAtZeroWhicheverFieldComesFirst) {
    const Clip clip = make_clip(Content::Interlace, 32, 32, 2);
    const auto headers = [&](int structure) {
        const EngineChanges changes = {{&S::InterlaceMode, structure}, {&S::TopFieldFirst, 0}, {&S::POCPresent, 1}};
        return trace_headers(encode_with_engine(changes, clip).stream);
    };
    const HeaderTrace fields = headers(kFieldPictures);
    EXPECT_THAT(fields.all("bottom_field_flag"), ElementsAre(1, 0, 1, 0));
    EXPECT_THAT(fields.all("pic_order_cnt_lsb"), ElementsAre(0, 1, 2, 3));
    const HeaderTrace frames = headers(kMbaff);
    // A frame carries the count of its top field and the bottom field's distance from it: 1 - 1 =
    // 0 and 3 - 1 = 2. The bottom field, shown first, thus starts at zero here too.
    EXPECT_THAT(frames.all("pic_order_cnt_lsb"), ElementsAre(1, 3));
    EXPECT_THAT(frames.all("delta_pic_order_cnt_bottom"), ElementsAre(-1, -1));
}

TEST(EngineStream, TellsConsecutiveIdrPicturesApartAlsoAcrossAFlushAndAnAbort) {
    const Clip clip = make_clip(Content::Motion, 16, 16, 2);
    EngineHost host(engine_settings({{&S::MaxIntraPeriod, 1}}), 16, 16);
    host.encode(clip);
    for (const Frame& frame : clip) host.put(frame);  // the look-ahead withholds the second
    // One of the two frames has been coded; the abort drops the other. That makes 2 + 1 + 2 IDR
    // pictures, and the numbers 0 to 4 show that neither the flush nor the abort restarts the
    // count.
    host.engine->abort();
    EXPECT_THAT(trace_headers(host.encode(clip).stream).all("idr_pic_id"), ElementsAre(0, 1, 2, 3, 4));
}

// The correction lets frame_num wrap only after 65536 references, so the session is given a shorter counter.
Recording encode_with_short_counters(const EngineChanges& changes, const Clip& clip) {
    const auto endless_sequence = [&](S& settings) {
        settings =
            changed(engine_settings({{&S::IDRPeriod, 0}, {&S::MaxIntraPeriod, 25}, {&S::Log2MaxPOC, 4}}), changes);
    };
    EncoderParams params = params_with(endless_sequence, clip[0].width(), clip[0].height());
    // Zero leaves frame_num 4 bits, so it wraps after 16 values. The params then go straight to a
    // session, which bypasses set_settings and its correction.
    params.sps.log2_max_frame_num_minus4 = 0;

    Recorder recorder;
    Synchronized<EncoderStatistics> statistics;
    EncodingSession session(params, recorder, 0, statistics);
    for (const Frame& frame : clip) EXPECT_TRUE(session.put_frame(submission_of(pack_frame(frame))));
    EXPECT_TRUE(session.flush());
    return recorder.result();
}

TEST(EngineStream, DecodesWhileFrameNumAndTheOrderCountWrap) {
    // The first case asks for 15 references: together with the current picture they take up all 16
    // values of frame_num.
    const std::vector<EngineChanges> cases = {
        {{&S::BFramesCount, 0}, {&S::POCType, 2}, {&S::NumRefFrames, 15}},
        {{&S::BFramesCount, 3}},
        {{&S::BFramesCount, 3}, {&S::BFramesReference, 1}},
        {{&S::BFramesCount, 3}, {&S::BFramesReference, 1}, {&S::PyramidCoding, 1}},
        {{&S::InterlaceMode, kFieldPictures}},
        {{&S::InterlaceMode, kMbaff}},
    };
    const Clip clip = make_clip(Content::Motion, 32, 32, 90);
    std::vector<Recording> batch;
    for (const EngineChanges& changes : cases) batch.push_back(encode_with_short_counters(changes, clip));
    expect_decoded_exactly(batch);

    const HeaderTrace trace = trace_headers(batch[3].stream);
    // There is a single IDR picture, so the repeated zeros below come from wrapping and not from a
    // new sequence.
    EXPECT_THAT(trace.all("idr_pic_id"), ElementsAre(0));
    EXPECT_THAT(trace.all("frame_num"), Contains(0).Times(Gt(1)));
    EXPECT_THAT(trace.all("pic_order_cnt_lsb"), Contains(0).Times(Gt(1)));
}

}  // namespace
}  // namespace trelvideo::test
