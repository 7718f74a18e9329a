/*
 * Checks the reference lists, padding and prediction weights that the picture buffer prepares.
 * Frames put into the fixture pass through the queue, which hands each picture to the code
 * callback. There the buffer opens an entry and prepares the picture, the source is copied in as
 * its reconstruction, the test inspects the picture, and the entry is closed to serve later ones.
 * As reconstruction equals source, the expected samples and weights follow from what was painted.
 * inspect must be set before the first frame is put, because calling an empty std::function
 * throws.
 */
#include "engine/gop/dpb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "engine/gop/weighted_prediction.h"
#include "engine/input/plane_operations.h"
#include "engine/pipeline_fixture.h"

namespace trelvideo {
namespace {

// Source and destination share one stride, and just rows.width bytes of each row are written, so
// the padding is left for the buffer to fill.
void copy_rows(std::uint8_t* dst, const std::uint8_t* src, const PlaneRows& rows) {
    for (int y = 0; y < rows.height; ++y) std::memcpy(dst + y * rows.stride, src + y * rows.stride, rows.width);
}

// A stream whose pictures are reconstructed without loss. `inspect` sees each with its lists and weights.
struct DpbFixture : QueueFixture {
    explicit DpbFixture(const EncoderParams& stream_params) : QueueFixture(stream_params), dpb(params) {
        code = [this](CodingPicture& picture) {
            DpbEntry& entry = dpb_begin_picture(dpb, picture.flags);
            dpb_prepare_picture(dpb, entry, picture);
            copy_rows(entry.luma, picture.src_luma, plane_rows(params.luma_geometry, picture.is_field()));
            for (const int plane : {kCb, kCr}) {
                copy_rows(entry.chroma[plane], picture.src_chroma[plane],
                          plane_rows(params.chroma_geometry, picture.is_field()));
            }
            // Called while the entry is still open, so the lists hold only pictures finished
            // before this one.
            inspect(picture);
            dpb_end_picture(dpb, entry);
        };
    }

    Dpb dpb;
    std::function<void(const CodingPicture&)> inspect;
};

// The order counts of list 0 and of list 1, those of fields with their parity.
std::string lists_of(const CodingPicture& picture, RefStructure structure) {
    std::string text;
    for (const int list : {0, 1}) {
        if (list == 1) text += '|';
        for (int i = 0; i < picture.ref_count[structure][list]; ++i) {
            const DpbEntry& entry = *picture.ref_list[structure][list][i];
            text.append(i > 0 ? " " : "").append(std::to_string(entry.poc));
            if (!(entry.flags & kPictureFrame)) text += entry.flags & kPictureTopField ? 't' : 'b';
        }
    }
    return text;
}

TEST(Dpb, BuildsTheListsThatADecoderDerives) {
    const auto fields = [](EncoderSettings& s) { s.InterlaceMode = kFieldPictures; };
    const auto mbaff = [](EncoderSettings& s) { s.InterlaceMode = kMbaff; };
    const auto pyramid = [](EncoderSettings& s) { s.BFramesReference = s.PyramidCoding = 1; };
    const auto plain = [](EncoderSettings&) {};
    // Ordinals advance by two per frame. With one B picture and three references, the picture at
    // 10 is coded after 0, 4, 8 and 12, of which 0 has dropped out. List 0 takes the earlier ones,
    // nearest first, and list 1 the later ones followed by the earlier: "8 4|12 8 4". In the
    // pyramid the references before 10 were coded in the order 0, 8, 4, 16, 12; the last three
    // stay, so 8 is gone although it is nearer than 16.
    const struct {
        SettingsChange change;
        int b_count, references, display_ordinal;
        // Field lists alternate in parity, beginning with that of the field itself, as long as
        // both parities last. In MBAFF kFieldRefs serves the top fields and kBottomFieldRefs the
        // bottom ones.
        RefStructure structure;
        const char* lists;
    } cases[] = {
        {plain, 0, 1, 10, kFrameRefs, "8|"},
        {plain, 0, 3, 10, kFrameRefs, "8 6 4|"},
        {plain, 1, 3, 6, kFrameRefs, "4 0|8 4 0"},
        {plain, 1, 3, 10, kFrameRefs, "8 4|12 8 4"},
        {[](EncoderSettings& s) { s.MaxIntraPeriod = 4; }, 0, 3, 10, kFrameRefs, "0|"},
        {[](EncoderSettings& s) { s.MaxIntraPeriod = 1; }, 0, 0, 10, kFrameRefs, "|"},
        {[](EncoderSettings& s) { s.ConstrainedME = 1; }, 1, 3, 6, kFrameRefs, "4|8"},
        {pyramid, 3, 3, 2, kFrameRefs, "0|4 8 0"},
        {pyramid, 3, 3, 16, kFrameRefs, "8 4 0|"},
        {pyramid, 3, 3, 10, kFrameRefs, "4|12 16 4"},  // the window drops by age in coding order
        {fields, 0, 2, 3, kFieldRefs, "1b 2t 0t|"},
        {fields, 0, 2, 4, kFieldRefs, "2t 3b 0t 1b|"},
        {fields, 0, 2, 5, kFieldRefs, "3b 4t 2t|"},  // its first field has pushed a frame out
        {fields, 0, 1, 5, kFieldRefs, "4t|"},
        {fields, 0, 16, 20, kFieldRefs, "18t 19b 16t 17b 14t 15b 12t 13b 10t 11b 8t 9b 6t 7b 4t 5b|"},  // 16 at most
        {fields, 1, 2, 3, kFieldRefs, "1b 0t|5b 4t 1b 0t"},
        {[&](EncoderSettings& s) { fields(s), s.TopFieldFirst = 0; }, 0, 2, 3, kFieldRefs, "1t 2b 0b|"},
        {[&](EncoderSettings& s) { fields(s), s.ConstrainedME = 1; }, 1, 3, 6, kFieldRefs, "4t 5b|8t 9b"},
        {[&](EncoderSettings& s) { fields(s), s.MaxRefIdxL0Minus1 = 0; }, 1, 3, 6, kFieldRefs, "4t|8t"},
        {mbaff, 1, 2, 2, kFieldRefs, "0t 0b|4t 4b 0t 0b"},
        {mbaff, 1, 2, 2, kBottomFieldRefs, "0b 0t|4b 4t 0b 0t"},
    };
    for (const auto& c : cases) {
        DpbFixture stream(params_with([&](EncoderSettings& s) {
            s.BFramesCount = c.b_count;
            s.NumRefFrames = c.references;
            c.change(s);
        }));
        // Stays empty if the picture is never coded, which no case accepts: each expects at least
        // the bar.
        std::string lists;
        stream.inspect = [&](const CodingPicture& picture) {
            if (picture.display_ordinal == c.display_ordinal) lists = lists_of(picture, c.structure);
        };
        stream.put_flat_frames(12);
        EXPECT_EQ(lists, c.lists) << "case " << &c - cases;
    }
}

// The motion search lets list 0's results stand for list 1's earlier pictures only where list 1 ends with the whole of
// list 0, the same frames or fields in the same order.
TEST(Dpb, TellsWhetherList1EndsWithList0) {
    const auto fields = [](EncoderSettings& s) { s.InterlaceMode = kFieldPictures; };
    const struct {
        SettingsChange change;
        int references, display_ordinal;
        RefStructure structure;
        bool repeats;
    } cases[] = {
        {[](EncoderSettings&) {}, 3, 6, kFrameRefs, true},                                       // 4 0|8 4 0
        {[](EncoderSettings& s) { s.ConstrainedME = 1; }, 3, 6, kFrameRefs, false},              // 4|8
        {fields, 2, 3, kFieldRefs, true},                                                        // 1b 0t|5b 4t 1b 0t
        {[&](EncoderSettings& s) { fields(s), s.ConstrainedME = 1; }, 3, 6, kFieldRefs, false},  // 4t 5b|8t 9b
        {[&](EncoderSettings& s) { fields(s), s.MaxRefIdxL0Minus1 = 0; }, 3, 6, kFieldRefs, false},  // 4t|8t
        {[&](EncoderSettings& s) { fields(s), s.MaxRefIdxL1Minus1 = 0; }, 3, 6, kFieldRefs, false},  // 4t 5b 0t 1b|8t
        {fields, 16, 34, kFieldRefs, false},  // list 1: two later fields, then 14 of list 0's 16
        {[](EncoderSettings& s) { s.InterlaceMode = kMbaff; }, 2, 2, kFieldRefs, true},        // 0t 0b|4t 4b 0t 0b
        {[](EncoderSettings& s) { s.InterlaceMode = kMbaff; }, 2, 2, kBottomFieldRefs, true},  // 0b 0t|4b 4t 0b 0t
    };
    for (const auto& c : cases) {
        DpbFixture stream(params_with([&](EncoderSettings& s) {
            s.BFramesCount = 1;
            s.NumRefFrames = c.references;
            c.change(s);
        }));
        // Without a value until the picture is seen, so one that is never coded cannot pass for
        // false.
        std::optional<bool> repeats;
        stream.inspect = [&](const CodingPicture& picture) {
            if (picture.display_ordinal == c.display_ordinal) repeats = picture.list1_repeats_list0[c.structure];
        };
        stream.put_flat_frames(20);
        EXPECT_EQ(repeats, c.repeats) << "case " << &c - cases;
    }
}

TEST(Dpb, PadsEachFieldFromItsOwnRows) {
    DpbFixture stream(params_with([](EncoderSettings& s) { s.InterlaceMode = kFieldPictures; }));
    stream.inspect = [](const CodingPicture&) {};
    const Painter noise = noise_luma(1);
    stream.put(noise);
    stream.flush();

    // Points to the first sample of the frame, with padding at negative offsets. The 64 by 64
    // frame must be extended by at least 32 columns and 64 rows on each side: row -64 repeats row
    // 0 of the top field, and row -63 repeats row 1 of the bottom field. Padding the frame as a
    // whole would fill both from row 0.
    const std::uint8_t* luma = stream.dpb.current_store->frame_entry.luma;
    const auto sample = [&](int x, int y) { return luma[y * stream.params.luma_geometry.stride + x]; };
    EXPECT_EQ(sample(-32, -64), noise(0, 0));
    EXPECT_EQ(sample(-32, -63), noise(0, 1));
    EXPECT_EQ(sample(95, 126), noise(63, 62));
    EXPECT_EQ(sample(95, 127), noise(63, 63));
}

TEST(Dpb, WeightsTheReferencesOfAFadeOnly) {
    DpbFixture stream(params_with([](EncoderSettings& s) { s.BFramesCount = 0; }, 128, 128));
    const auto halved = [](int offset) { return [=](int x, int y) { return noise_luma(1)(x, y) / 2 + offset; }; };
    stream.inspect = [&](const CodingPicture& picture) {
        if (picture.type != PictureType::P) return;
        DpbEntry& nearest = *picture.ref_list[kFrameRefs][0][0];
        make_weighted_copies(stream.params, nearest, picture.weights[0][0]);
        // Without weights ref_luma is the entry's own plane, so a separate copy exists only when
        // the picture is weighted.
        EXPECT_EQ(nearest.ref_luma != nearest.luma, picture.weighted);
        // The sample 32 to the left is padding that repeats sample 0, so the weighted copy must
        // cover the padding as well. The tolerance of 1 absorbs the rounding of the halved noise.
        EXPECT_NEAR(nearest.ref_luma[-32], picture.src_luma[0], 1);
        EXPECT_EQ(nearest.ref_chroma[kCr][-16], picture.src_chroma[kCr][0]);
    };
    stream.put(noise_luma(1), 128);
    stream.put(halved(10), 128);
    stream.put(halved(30), 121);
    stream.put(halved(30), 121);
    stream.flush();

    // A weight of 32 means 1. From the second frame to the third, luma changes by 30 - 10 = 20 and
    // chroma by 121 - 128 = -7. Against the first frame the noise is halved, so that weight is 16.
    const auto& fade = stream.pictures[2].weights[0];
    EXPECT_TRUE(stream.pictures[2].weighted && fade[0].luma_weight_flag && fade[1].chroma_weight_flag);
    EXPECT_EQ(fade[0].luma_weight, 32);
    EXPECT_EQ(fade[0].luma_offset, 20);
    EXPECT_EQ(fade[0].chroma_offset[kCb], -7);
    EXPECT_EQ(fade[1].luma_weight, 16);
    // The last two frames are alike, so the fade is over and no weights are used.
    EXPECT_FALSE(stream.pictures[3].weighted || stream.pictures[3].weights[0][0].luma_weight_flag);
}

}  // namespace
}  // namespace trelvideo
