/*
 * Turns the encoder settings and picture size into plane geometry and the H.264 sequence and
 * picture parameter sets. The three public functions depend on each other's results and run in a
 * fixed order: compute_plane_geometry first, as cropping, macroblock counts and the colour code
 * read the geometry; then derive_sequence_params; then derive_picture_params, which reads the
 * field flag from the sequence set. Each derivation clears its set before filling it, so it can be
 * run again after the settings change.
 */
#include "engine/params/derived_params.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>

#include "core/video_type.h"
#include "engine/params/hrd_units.h"
#include "engine/params/level_choice.h"

namespace trelvideo {
namespace {

// Samples on each side of a luma plane; chroma planes get half as many.
constexpr int kLumaPad = 32;

struct Ratio {
    std::int64_t width;
    std::int64_t height;
};

// H.264 Table E-1, from aspect_ratio_idc 1 on.
constexpr auto kSampleAspectRatios = std::to_array<Ratio>({{1, 1},
                                                           {12, 11},
                                                           {10, 11},
                                                           {16, 11},
                                                           {40, 33},
                                                           {24, 11},
                                                           {20, 11},
                                                           {32, 11},
                                                           {80, 33},
                                                           {18, 11},
                                                           {15, 11},
                                                           {64, 33},
                                                           {160, 99}});

struct SampleAspect {
    int idc;
    Ratio ratio;  // written only with kExtendedSar
};

// Gives up precision until both terms fit their 16 bits.
Ratio fit_to_16_bits(Ratio ratio) {
    while (std::max(ratio.width, ratio.height) > 0xFFFF) ratio = {ratio.width >> 1, ratio.height >> 1};
    // 100000:70000 comes out as 50000:35000. Each halving drops the lowest bit of both terms, so
    // the ratio may shift slightly.
    return ratio;
}

// The terms must match as they stand; no entry of the table can be reduced.
int aspect_ratio_idc(const Ratio& ratio) {
    // A ratio of 24:22 does not match 12:11 and counts as extended. Display ratios arrive here
    // already reduced; ratios from the settings do not.
    const auto entry = std::ranges::find_if(kSampleAspectRatios, [&ratio](const Ratio& candidate) {
        return candidate.width == ratio.width && candidate.height == ratio.height;
    });
    return entry == kSampleAspectRatios.end() ? kExtendedSar
                                              : static_cast<int>(entry - kSampleAspectRatios.begin()) + 1;
}

// The shape of a sample that gives the picture its display aspect ratio, in lowest terms.
Ratio sar_for_display(const EncoderSettings& settings, const PictureSize& size) {
    // The display ratio divided by the picture's own ratio. For 704x576 shown at 4:3 this is 576*4
    // to 704*3, or 2304:2112, which reduces to 12:11. A PAR term below 1 is replaced by the
    // picture's own dimension, so with both unset the samples are square. The size must not be
    // zero, or the divisor could be zero as well.
    const std::int64_t width = std::int64_t{size.Height} * (settings.PAR_Width < 1 ? size.Width : settings.PAR_Width);
    const std::int64_t height =
        std::int64_t{size.Width} * (settings.PAR_Height < 1 ? size.Height : settings.PAR_Height);
    const std::int64_t divisor = std::gcd(width, height);
    return {width / divisor, height / divisor};
}

// The first source that applies wins: an explicit SAR_IDC, then a ratio with two positive terms,
// then the shape worked out from the display ratio.
SampleAspect choose_sar(const EncoderSettings& settings, const PictureSize& size) {
    const Ratio given = {settings.SAR_Width, settings.SAR_Height};
    if (settings.SAR_IDC != 0 && settings.SAR_IDC != kSarAutomatic) return {settings.SAR_IDC, fit_to_16_bits(given)};
    if (given.width > 0 && given.height > 0) return {aspect_ratio_idc(given), fit_to_16_bits(given)};

    const Ratio wanted = sar_for_display(settings, size);
    const int idc = aspect_ratio_idc(wanted);
    // A given ratio with a zero term asks for "unspecified" in place of an extended ratio.
    if (idc == kExtendedSar && given.width >= 0 && given.height >= 0) return {idc, {0, 0}};
    // Reached with a table entry, or with an extended ratio when a given term is negative. At 4:3,
    // 720x576 gives 16:15, which is not in the table, so a negative term is what gets it written
    // out.
    return {idc, fit_to_16_bits(wanted)};
}

// The TREL_VUI_* bits of what the VUI is to hold; none when there is to be no VUI.
unsigned vui_content(const EncoderSettings& settings) {
    constexpr unsigned kUsual =
        TREL_VUI_ASPECT_RATIO | TREL_VUI_VIDEO_SIGNAL_TYPE | TREL_VUI_TIMING | TREL_VUI_NAL_HRD | TREL_VUI_VCL_HRD;
    constexpr unsigned kAll =
        kUsual | TREL_VUI_COLOUR_DESCRIPTION | TREL_VUI_PIC_STRUCT | TREL_VUI_BITSTREAM_RESTRICTION;
    const auto flags = static_cast<unsigned>(settings.VUIFlags);
    // Zero flags mean the default content, not an empty VUI. The colour description joins it only
    // in High, the one profile for which colour_code gives anything but "unspecified".
    if (flags == 0) return settings.Profile == kProfileHigh ? kUsual | TREL_VUI_COLOUR_DESCRIPTION : kUsual;
    // Flags without the explicit bit turn the VUI off. The mask drops bits that stand for no
    // content.
    return flags & TREL_VUI_EXPLICIT ? flags & kAll : 0;
}

// One code serves for the primaries, the transfer characteristics and the matrix (H.264 Tables E-3 to E-5).
int colour_code(const EncoderParams& params) {
    enum : int { kBt709 = 1, kUnspecified = 2, kBt601Pal = 5, kBt601Ntsc = 6 };
    constexpr int kWidestStandardDefinition = 720;
    if (params.settings.Profile != kProfileHigh) return kUnspecified;
    // Compares the coded width, so a picture 720 wide still counts as standard definition.
    // Anything wider is BT.709 whatever VideoFormat says.
    if (params.luma_geometry.width > kWidestStandardDefinition) return kBt709;
    if (params.settings.VideoFormat == TREL_VIDEO_FORMAT_PAL) return kBt601Pal;
    return params.settings.VideoFormat == TREL_VIDEO_FORMAT_NTSC ? kBt601Ntsc : kUnspecified;
}

void describe_signal(VuiParams& vui, const EncoderParams& params, unsigned content) {
    // The values are filled in whatever `content` holds; only the present flags follow it.
    const SampleAspect aspect = choose_sar(params.settings, params.size);
    vui.aspect_ratio_info_present_flag = content & TREL_VUI_ASPECT_RATIO;
    vui.aspect_ratio_idc = aspect.idc;
    vui.sar_width = static_cast<int>(aspect.ratio.width);
    vui.sar_height = static_cast<int>(aspect.ratio.height);
    vui.video_signal_type_present_flag = content & TREL_VUI_VIDEO_SIGNAL_TYPE;
    vui.video_format = params.settings.VideoFormat;
    vui.video_full_range_flag = params.settings.VideoFullRange;
    vui.colour_description_present_flag = content & TREL_VUI_COLOUR_DESCRIPTION;
    vui.colour_primaries = vui.transfer_characteristics = vui.matrix_coefficients = colour_code(params);
}

// The NAL and VCL parameters both come from here, so they are equal when both are signalled. The
// scale and count pairs are the units in which the stream states the rate and the buffer size.
HrdParams derive_hrd(const EncoderSettings& settings) {
    const HrdQuantity rate = hrd_bit_rate(settings.HssRate, settings.BitRateScale);
    const HrdQuantity buffer = hrd_cpb_size(settings.CpbSize, settings.CpbSizeScale);
    HrdParams hrd;
    hrd.bit_rate_scale = rate.scale;
    hrd.bit_rate_value = rate.count;
    hrd.cpb_size_scale = buffer.scale;
    hrd.cpb_size_value = buffer.count;
    hrd.cbr_flag = settings.RCMode == kConstantBitRate;
    // Other video types keep the default length of HrdParams.
    if (is_1seg_broadcast(settings.VideoType)) hrd.time_offset_length = 0;
    return hrd;
}

// Nothing is signalled that the stream does not have, and nothing without a VUI to signal it in.
void describe_timing(VuiParams& vui, const EncoderSettings& settings, unsigned content) {
    // The H.264 clock ticks once per field, so a frame takes two ticks and the scale is doubled. A
    // TimeScale of 2500 with 100 units becomes 5000/100 and is reduced to 50/1; 30000 with 1001
    // becomes 60000/1001, which has no common factor. Doubling in 64 bits avoids overflow. For
    // 1seg the divisor stays 1, so the terms are written unreduced.
    const std::int64_t field_clock = std::int64_t{2} * settings.TimeScale;
    const std::int64_t divisor =
        is_1seg_broadcast(settings.VideoType) ? 1 : std::gcd(field_clock, settings.NumUnitsInTick);
    vui.timing_info_present_flag = content & TREL_VUI_TIMING;
    vui.num_units_in_tick = static_cast<int>(settings.NumUnitsInTick / divisor);
    vui.time_scale = static_cast<unsigned>(field_clock / divisor);
    vui.nal_hrd_parameters_present_flag = settings.UseNalHRD && (content & TREL_VUI_NAL_HRD);
    vui.vcl_hrd_parameters_present_flag = settings.UseVclHRD && (content & TREL_VUI_VCL_HRD);
    if (vui.nal_hrd_parameters_present_flag) vui.nal_hrd = derive_hrd(settings);
    if (vui.vcl_hrd_parameters_present_flag) vui.vcl_hrd = derive_hrd(settings);
    // pic_struct travels in the picture timing SEI message, so the flag follows SEIMask as soon as
    // there is a VUI.
    vui.pic_struct_present_flag = content != 0 && (settings.SEIMask & kSeiPictureTiming);
}

// With three B frames this gives 2 for a pyramid, 3 when B frames serve as references without one,
// and 1 otherwise. Without B frames it is 0, except that a pyramid setting still gives 1.
int reorder_depth(const EncoderSettings& settings) {
    if (settings.PyramidCoding) return settings.BFramesCount / 2 + 1;
    return settings.BFramesReference ? settings.BFramesCount : std::min(settings.BFramesCount, 1);
}

void describe_restrictions(VuiParams& vui, const EncoderSettings& settings) {
    const auto longest_vector = static_cast<unsigned>(4 * settings.SearchRange);  // in quarter samples
    // A length of n covers vectors from -2^n to 2^n - 1. A range of 128 samples is 512 quarter
    // samples, one too many for 9, and bit_width gives 10.
    vui.motion_vectors_over_pic_boundaries_flag = settings.OutOfPicMVs;
    vui.log2_max_mv_length_horizontal = vui.log2_max_mv_length_vertical =
        static_cast<int>(std::bit_width(longest_vector));
    vui.num_reorder_frames = reorder_depth(settings);
    // The pyramid flag adds one frame to the reference frames.
    vui.max_dec_frame_buffering = settings.NumRefFrames + settings.PyramidCoding;
}

void set_profile_and_level(SequenceParams& sps, const EncoderSettings& settings, const PictureSize& size) {
    // Level 1b has a number of its own in High, and is 1.1 with a constraint flag below it (H.264 A.3).
    constexpr int kLevel1bInHigh = 9;
    constexpr int kLevel1bBelowHigh = 11;
    const int level = settings.Level == kLevelAutomatic ? level_needed(settings, size) : settings.Level;
    const bool high = settings.Profile == kProfileHigh;
    sps.profile_idc = settings.Profile;
    sps.constraint_set0_flag = settings.Profile == kProfileBaseline;
    // Streams for 1seg set this flag and the next in addition to the one for their own profile.
    sps.constraint_set1_flag = settings.Profile == kProfileMain || is_1seg_broadcast(settings.VideoType);
    sps.constraint_set2_flag = is_1seg_broadcast(settings.VideoType);
    sps.constraint_set3_flag = level == kLevel1b && !high;
    sps.level_idc = level;
    // For level 1b, Main writes 11 with constraint_set3_flag set, and High writes 9 without it.
    if (level == kLevel1b) sps.level_idc = high ? kLevel1bInHigh : kLevel1bBelowHigh;
    // Looked up by the level before it was rewritten, since below High level_idc 11 stands for
    // both 1b and 1.1.
    sps.level_index = level_index(level);
}

void set_frame_layout(SequenceParams& sps, const EncoderParams& params) {
    sps.chroma_format_idc = params.settings.ChromaFormat;
    sps.frame_mbs_only_flag = has_frame_mbs_only(params.settings);
    sps.field_pictures = params.settings.InterlaceMode == kFieldPictures;
    sps.mb_adaptive_frame_field_flag = params.settings.InterlaceMode == kMbaff;
    // Unless all macroblocks are frame macroblocks, a map unit spans two macroblock rows, so
    // heights and vertical crops are counted in pairs. The number of rows must then be even.
    const int rows_per_map_unit = sps.frame_mbs_only_flag ? 1 : 2;
    sps.pic_width_in_mbs_minus1 = params.mb_geometry.width - 1;
    sps.pic_height_in_map_units_minus1 = params.mb_geometry.height / rows_per_map_unit - 1;

    // Cropping goes by whole chroma samples, so a size between two of its steps is shown as the next larger one.
    const int crop_unit = sps.has_chroma() ? 2 : 1;
    const int spare_columns = params.luma_geometry.width - params.size.Width;
    const int spare_rows = params.luma_geometry.height - params.size.Height;
    // With 4:2:0, 1080 rows are coded as 1088, which leaves 8 spare. Frame-only coding crops by 2
    // rows a step and writes 4; otherwise a step is 4 rows and it writes 2.
    sps.frame_cropping_flag = spare_columns != 0 || spare_rows != 0;
    sps.frame_crop_right_offset = spare_columns / crop_unit;
    sps.frame_crop_bottom_offset = spare_rows / (crop_unit * rows_per_map_unit);
}

void set_picture_numbering(SequenceParams& sps, const EncoderSettings& settings) {
    // The fields hold the size less 4, so both settings must already be resolved to between 4 and
    // 16 bits.
    sps.log2_max_frame_num_minus4 = settings.Log2MaxFrameNum - 4;
    sps.pic_order_cnt_type = settings.POCType;
    sps.log2_max_pic_order_cnt_lsb_minus4 = settings.Log2MaxPOC - 4;
    sps.num_ref_frames = settings.NumRefFrames;
    sps.gaps_in_frame_num_value_allowed_flag = allows_frame_num_gaps(settings.VideoType);
}

// A `chosen` value of -1 takes every reference picture; each frame is two of them when fields are coded.
int default_active_minus1(int chosen, int reference_frames, bool field_pictures) {
    // Four reference frames give 3, or 7 with fields. With no reference frames the result would be
    // -1, so it is raised to 0.
    return chosen >= 0 ? chosen : std::max((reference_frames << field_pictures) - 1, 0);
}

}  // namespace

// Planes are sized in whole macroblocks, so they can be larger than the picture; set_frame_layout
// crops the difference. Monochrome gets an empty chroma geometry, and the macroblock grid has no
// border.
void compute_plane_geometry(EncoderParams& params) {
    const int columns = frame_mb_columns(params.size);
    const int rows = frame_mb_rows(params.settings, params.size);
    params.luma_geometry = plane_geometry_set(columns * kMbSize, rows * kMbSize, kLumaPad);
    params.chroma_geometry = params.settings.ChromaFormat == kMonochrome
                                 ? PlaneGeometry{}
                                 : plane_geometry_set(columns * kMbChromaSize, rows * kMbChromaSize, kLumaPad / 2);
    params.mb_geometry = plane_geometry_set(columns, rows, 0);
}

void derive_sequence_params(EncoderParams& params) {
    SequenceParams& sps = params.sps;
    sps = {};
    set_profile_and_level(sps, params.settings, params.size);
    set_picture_numbering(sps, params.settings);
    set_frame_layout(sps, params);

    // Worked out once and shared, so that the VUI flag and the parts described below agree on what
    // is present.
    const unsigned content = vui_content(params.settings);
    sps.vui_parameters_present_flag = content != 0;
    describe_signal(sps.vui, params, content);
    describe_timing(sps.vui, params.settings, content);
    describe_restrictions(sps.vui, params.settings);
}

void derive_picture_params(EncoderParams& params) {
    const EncoderSettings& settings = params.settings;
    const bool fields = params.sps.field_pictures;
    PictureParams& pps = params.pps;
    pps = {};
    pps.entropy_coding_mode_flag = settings.EntropyMode == kCabac;
    pps.pic_order_present_flag = settings.POCPresent;
    pps.num_ref_idx_l0_default_active_minus1 =
        default_active_minus1(settings.MaxRefIdxL0Minus1, settings.NumRefFrames, fields);
    // List 1 is used by B pictures alone, so without B frames it counts no reference frames and
    // the default comes to 0.
    pps.num_ref_idx_l1_default_active_minus1 = default_active_minus1(
        settings.MaxRefIdxL1Minus1, settings.BFramesCount > 0 ? settings.NumRefFrames : 0, fields);
    pps.weighted_pred_flag = settings.WeightedPred;
    pps.chroma_qp_index_offset = settings.CbOffset;
    // Below High the stream has no field for a second offset and a decoder uses the first for both
    // chroma planes, so CrOffset must not take effect there.
    pps.second_chroma_qp_index_offset = settings.Profile == kProfileHigh ? settings.CrOffset : settings.CbOffset;
    pps.transform_8x8_mode_flag = settings.TransformType != kTransform4x4Only;
}

}  // namespace trelvideo
