/*
 * Checks the stream parameters computed from encoder settings and a picture size, against values
 * worked out from the H.264 rules. The tests share one path: changes are laid over default
 * settings, the settings are corrected, and then plane geometry, sequence and picture parameters
 * are computed in that order. Small lambdas then pick the few fields a test is about and compare
 * them as tuples.
 */
#include "engine/params/derived_params.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/params/changes.h"
#include "engine/params/settings_correction.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;
using std::tuple;

// The settings always start from the defaults, even when earlier parameters are passed in. Those
// only supply old derived values, to show that a new derivation replaces them.
EncoderParams derive(const EngineChanges& changes, PictureSize size = {}, EncoderParams params = {}) {
    params.settings = changed({}, changes);
    params.size = size;
    EXPECT_GE(settings_correct(params.settings, size), 0);
    compute_plane_geometry(params);
    derive_sequence_params(params);
    derive_picture_params(params);
    return params;
}

auto shape(const PlaneGeometry& plane) {
    return tuple(plane.width, plane.height, plane.stride, plane.alloc_size);
}

TEST(DerivedParams, PadThePlanes) {
    const EncoderParams params = derive({}, {1920, 1080});
    // The height of 1080 is rounded up to 68 macroblock rows, or 1088 lines. The stride adds 64
    // samples to the width and the allocation 128 lines to the height; chroma gets half of each,
    // and the macroblock plane has no padding.
    EXPECT_EQ(shape(params.luma_geometry), tuple(1920, 1088, 1984, 1984 * 1216));
    EXPECT_EQ(shape(params.chroma_geometry), tuple(960, 544, 992, 992 * 608));
    EXPECT_EQ(shape(params.mb_geometry), tuple(120, 68, 120, 8160));

    // Starts from the 1920 x 1080 result, so a chroma geometry that was merely skipped for
    // monochrome would still show its old numbers.
    const EncoderParams grey = derive({{&S::Profile, 100}, {&S::ChromaFormat, 0}}, {}, params);
    EXPECT_EQ(shape(grey.chroma_geometry), tuple(0, 0, 0, 0));
}

TEST(DerivedParams, CropTheCodedFrame) {
    const auto layout = [](const EngineChanges& changes, PictureSize size) {
        const SequenceParams sps = derive(changes, size).sps;
        return tuple(sps.pic_height_in_map_units_minus1, sps.frame_crop_right_offset, sps.frame_crop_bottom_offset);
    };
    EXPECT_EQ(layout({}, {1920, 1080}), tuple(67, 0, 4));
    EXPECT_EQ(layout({{&S::InterlaceMode, 1}}, {1920, 1080}), tuple(33, 0, 2));
    EXPECT_EQ(layout({{&S::FrameMBsMode, 1}}, {320, 240}), tuple(7, 0, 4));
    EXPECT_EQ(layout({}, {17, 19}), tuple(1, 7, 6));
    EXPECT_EQ(layout({{&S::Profile, 100}, {&S::ChromaFormat, 0}}, {17, 19}), tuple(1, 15, 13));
    EXPECT_FALSE(derive({}).sps.frame_cropping_flag);
}

TEST(DerivedParams, ChooseTheSampleAspectRatio) {
    // The sample ratio is display width * picture height to display height * picture width. For
    // 704 x 480 at 4:3 that is 1920:2112, or 10:11, which has index 3 in the standard's table. A
    // sample ratio given directly takes precedence and is not reduced, so 2:2 stays as it is.
    // Terms beyond 16 bits are scaled down together: 200000:100001 becomes 50000:25000. In the
    // last row 1048575 * 2304 already exceeds a signed 32-bit integer.
    const struct {
        PictureSize size;
        int display_width, display_height, sar_width, sar_height;
        int idc, width = 0, height = 0;
    } cases[] = {
        {{352, 288}, -1, -1, -1, -1, 1},
        {{704, 480}, 4, 3, -1, -1, 3},
        {{704, 480}, 16, 9, -1, -1, 5},
        {{720, 576}, 4, 3, -1, -1, 255, 16, 15},
        {{720, 576}, 4, 3, 0, 0, 255, 0, 0},
        {{720, 576}, 4, 3, 160, 99, 13},
        {{720, 576}, -1, -1, 2, 2, 255, 2, 2},
        {{720, 576}, -1, -1, 200000, 100001, 255, 50000, 25000},
        {{4096, 2304}, 1048575, 1048573, -1, -1, 255, 36863, 65535},
    };
    for (const auto& test : cases) {
        const VuiParams vui = derive({{&S::PAR_Width, test.display_width},
                                      {&S::PAR_Height, test.display_height},
                                      {&S::SAR_Width, test.sar_width},
                                      {&S::SAR_Height, test.sar_height}},
                                     test.size)
                                  .sps.vui;
        EXPECT_EQ(vui.aspect_ratio_idc, test.idc);
        // Index 255 is the one that sends an explicit width and height; the other indices stand
        // for a ratio by themselves.
        if (test.idc != 255) continue;
        EXPECT_EQ(tuple(vui.sar_width, vui.sar_height), tuple(test.width, test.height));
    }
}

TEST(DerivedParams, SignalOnlyTheHrdThatTheStreamHas) {
    // With a fixed quantiser neither HRD is expected, whatever the flags and the VCL choice say.
    // Where the VUI itself is absent, the flags inside it must be false too, even with rate
    // control on.
    const struct {
        int vui_flags, rate_control, use_vcl;
        bool vui, nal, vcl, pic_struct;
    } cases[] = {
        {0x000, kVariableBitRate, 0, true, true, false, true},
        {0x000, kVariableBitRate, 1, true, true, true, true},
        {0x000, kFixedQp, 1, true, false, false, false},
        {0x181, kFixedQp, 1, true, false, false, false},
        {0x181, kVariableBitRate, 0, true, true, false, true},
        {0x101, kVariableBitRate, 1, true, false, true, true},
        {0x041, kVariableBitRate, 1, true, false, false, true},
        {0x0C0, kVariableBitRate, 1, false, false, false, false},
        {0x025, kVariableBitRate, 1, false, false, false, false},
    };
    for (const auto& test : cases) {
        const SequenceParams sps =
            derive({{&S::VUIFlags, test.vui_flags}, {&S::RCMode, test.rate_control}, {&S::UseVclHRD, test.use_vcl}})
                .sps;
        EXPECT_EQ(tuple(sps.vui_parameters_present_flag, sps.vui.nal_hrd_parameters_present_flag,
                        sps.vui.vcl_hrd_parameters_present_flag, sps.vui.pic_struct_present_flag),
                  tuple(test.vui, test.nal, test.vcl, test.pic_struct))
            << std::hex << test.vui_flags;
    }
}

TEST(DerivedParams, WriteLevel1bByProfile) {
    // Main has no level number of its own for 1b, so it writes level 11 together with
    // constraint_set3_flag. High writes 9 and leaves the flag clear. The internal index is the
    // same for both.
    const auto level = [](int profile) {
        const SequenceParams sps = derive({{&S::Profile, profile}, {&S::Level, kLevel1b}}, {176, 144}).sps;
        return tuple(sps.level_idc, sps.constraint_set3_flag, sps.level_index);
    };
    EXPECT_EQ(level(kProfileMain), tuple(11, true, 1));
    EXPECT_EQ(level(kProfileHigh), tuple(9, false, 1));
}

TEST(DerivedParams, CountFieldsInTheTimeBase) {
    const auto time_base = [](const EngineChanges& changes) {
        // A tick lasts one field, so the time scale is twice that of the frame rate: 25 frames per
        // second give 50 / 1. Doubling 2147483647 gives 4294967294, which fits only an unsigned
        // 32-bit field.
        const VuiParams vui = derive(changes).sps.vui;
        return tuple(vui.time_scale, vui.num_units_in_tick);
    };
    EXPECT_EQ(time_base({}), tuple(50U, 1));
    EXPECT_EQ(time_base({{&S::VideoType, 16}}), tuple(54000000U, 1080000));
    EXPECT_EQ(time_base({{&S::TimeScale, 2147483647}, {&S::NumUnitsInTick, 100000001}}), tuple(4294967294U, 100000001));
}

TEST(DerivedParams, DescribeColourInHighOnly) {
    const auto colour = [](int profile, int video_format, int width) {
        const VuiParams vui = derive({{&S::Profile, profile}, {&S::VideoFormat, video_format}}, {width, 576}).sps.vui;
        // A 0 here means that no colour description is sent. The other results are the standard's
        // matrix codes, and format 1 moves from 5 to 1 once the width passes 720.
        return vui.colour_description_present_flag ? vui.matrix_coefficients : 0;
    };
    EXPECT_EQ(colour(kProfileHigh, 1, 722), 1);
    EXPECT_EQ(colour(kProfileHigh, 1, 720), 5);
    EXPECT_EQ(colour(kProfileHigh, 2, 720), 6);
    EXPECT_EQ(colour(kProfileHigh, 5, 720), 2);
    EXPECT_EQ(colour(kProfileMain, 1, 720), 0);
}

TEST(DerivedParams, SizeTheListsAndTheDecodersBuffer) {
    const auto sizes = [](const EngineChanges& changes) {
        // The first two values are list lengths less one. Interlaced coding turns 4 reference
        // frames into 8 fields, hence 7, and a stream of intra pictures alone needs no references,
        // reordering or buffering. Three B frames need a reorder depth of 3 in plain order but 2
        // as a pyramid.
        const EncoderParams params = derive(changes);
        return tuple(params.pps.num_ref_idx_l0_default_active_minus1, params.pps.num_ref_idx_l1_default_active_minus1,
                     params.sps.vui.num_reorder_frames, params.sps.vui.max_dec_frame_buffering);
    };
    EXPECT_EQ(sizes({}), tuple(3, 3, 1, 4));
    EXPECT_EQ(sizes({{&S::BFramesCount, 0}, {&S::InterlaceMode, 1}}), tuple(7, 0, 0, 4));
    EXPECT_EQ(sizes({{&S::MaxIntraPeriod, 1}}), tuple(0, 0, 0, 0));
    EXPECT_EQ(sizes({{&S::MaxRefIdxL0Minus1, 1}, {&S::BFramesCount, 3}, {&S::BFramesReference, 1}}), tuple(1, 1, 3, 4));
    EXPECT_EQ(sizes({{&S::NumRefFrames, 16}, {&S::BFramesCount, 3}, {&S::BFramesReference, 1}, {&S::PyramidCoding, 1}}),
              tuple(14, 14, 2, 16));
}

}  // namespace
}  // namespace trelvideo::test
