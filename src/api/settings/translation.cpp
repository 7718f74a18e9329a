/*
 * Turns a host's record into the engine's settings. settings_to_engine_params passes the plain
 * fields through three tables of member pointers, then lets small functions fill those that need
 * arithmetic, another unit or a fixed value. configure_engine applies this to an engine: it starts
 * from the engine's defaults, lays the translation over them and hands over settings and picture
 * size together. Results that could leave the range of int are computed in 64 bits and saturated,
 * so extreme numbers from the host do not wrap around.
 */
#include "api/settings/translation.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "api/settings/frame_rate.h"
#include "core/arithmetic.h"

namespace trelvideo {
namespace {

using Api = trelVideoSettings;
using Engine = EncoderSettings;

// Ties an engine field to the host field it comes from. Both are integers, so one loop serves a
// whole table, and a further integer setting needs just another pair. Fields of another kind, such
// as the flag word vui_flags, are translated by code.
struct FieldPair {
    int Engine::*engine;
    std::int32_t Api::*api;
};

// Passed on as they are.
constexpr auto kCopiedFields = std::to_array<FieldPair>({
    {&Engine::EntropyMode, &Api::entropy_coding_mode},
    {&Engine::InterlaceMode, &Api::interlace_mode},
    {&Engine::SliceArgument, &Api::slice_arg},
    {&Engine::MaxIntraPeriod, &Api::idr_interval},
    {&Engine::MinIntraPeriod, &Api::min_idr_interval},
    {&Engine::BFramesReference, &Api::b_slice_reference},
    {&Engine::PyramidCoding, &Api::b_slice_pyramid},
    {&Engine::IDRPeriod, &Api::idr_frequency},
    {&Engine::QuantI, &Api::quant_pI},
    {&Engine::QuantP, &Api::quant_pP},
    {&Engine::QuantB, &Api::quant_pB},
    {&Engine::QuantMin, &Api::min_quant},
    {&Engine::QuantMax, &Api::max_quant},
    {&Engine::CbOffset, &Api::cb_offset},
    {&Engine::CrOffset, &Api::cr_offset},
    {&Engine::AvgBitrate, &Api::bit_rate},
    {&Engine::HssRate, &Api::max_bit_rate},
    {&Engine::CpbFullnessUnits, &Api::vbv_buffer_units},
    {&Engine::CpbRemovalDelay, &Api::cpb_removal_delay},
    {&Engine::MaskingType, &Api::masking_type},
    {&Engine::MaskingStrength, &Api::masking_strength},
    {&Engine::SubPelMode, &Api::me_subpel_mode},
    {&Engine::NumRefFrames, &Api::num_reference_frames},
    {&Engine::SearchRange, &Api::search_range},
    {&Engine::AlphaC0Offset, &Api::deblocking_alphaC0_offset},
    {&Engine::BetaOffset, &Api::deblocking_beta_offset},
    {&Engine::QuantOptimization, &Api::quant_optimization},
    {&Engine::GrainOptimization, &Api::grain_optimization},
    {&Engine::FGOStrength, &Api::fgo_strength},
    {&Engine::PAR_Width, &Api::pic_ar_x},
    {&Engine::PAR_Height, &Api::pic_ar_y},
    {&Engine::SAR_Width, &Api::sar_width},
    {&Engine::SAR_Height, &Api::sar_height},
    {&Engine::TimeScale, &Api::time_scale},
    {&Engine::NumUnitsInTick, &Api::num_units_in_tick},
    {&Engine::BitRateScale, &Api::bit_rate_scale},
    {&Engine::CpbSizeScale, &Api::cpb_size_scale},
    {&Engine::DenoiseStrengthY, &Api::denoise_strength_y},
    {&Engine::DenoiseStrengthC, &Api::denoise_strength_c},
    {&Engine::BlackLevel, &Api::black_level},
    {&Engine::Log2MaxPOC, &Api::log2_max_poc},
    {&Engine::Log2MaxFrameNum, &Api::log2_max_frame_num},
    {&Engine::POCType, &Api::pic_order_cnt_type},
    {&Engine::StreamType, &Api::stream_type},
    {&Engine::FrameMBsMode, &Api::frame_mbs_mode},
    {&Engine::PulldownMode, &Api::video_pulldown_flag},
    {&Engine::VideoType, &Api::video_type},
    {&Engine::NTSCFlag, &Api::ntsc_flag},
    {&Engine::CpuOpt, &Api::cpu_opt},
    {&Engine::NumThreads, &Api::num_threads},
    {&Engine::Buffering, &Api::buffering},
    {&Engine::CalcQuality, &Api::calc_quality},
});

// Passed on as 0 or 1.
constexpr auto kSwitches = std::to_array<FieldPair>({
    {&Engine::EnableSCD, &Api::scene_change_detection},
    {&Engine::AdaptiveB, &Api::adaptive_b_frames},
    {&Engine::WeightedPred, &Api::me_weighted_p_mode},
    {&Engine::OutOfPicMVs, &Api::out_of_pic_mvs},
    {&Engine::ConstrainedME, &Api::constrained_me},
    {&Engine::EnableIntra_16x16, &Api::enable_intra_16x16},
    {&Engine::EnableIntra_8x8, &Api::enable_intra_8x8},
    {&Engine::EnableIntra_4x4, &Api::enable_intra_4x4},
    {&Engine::EnableIntra_PCM, &Api::enable_intra_pcm},
    {&Engine::EnableInter_16x16, &Api::enable_inter_16x16},
    {&Engine::EnableInter_8x8, &Api::enable_inter_8x8},
    {&Engine::EnableInter_4x4, &Api::enable_inter_4x4},
    {&Engine::EnableInter_PCM, &Api::enable_inter_pcm},
    {&Engine::EnableRDO, &Api::rd_optimization},
    {&Engine::FastIntraDecision, &Api::enable_fast_intra_decisions},
    {&Engine::FastInterDecision, &Api::enable_fast_inter_decisions},
    {&Engine::FastMRME, &Api::fast_multi_ref_me},
    {&Engine::FastSBME, &Api::fast_sub_block_me},
    {&Engine::HadamardTransform, &Api::use_hadamard_transform},
    {&Engine::VideoFullRange, &Api::video_full_range},
    {&Engine::WriteAUD, &Api::write_au_delimiters},
    {&Engine::WriteEOS, &Api::write_seq_end_code},
    {&Engine::WriteTS, &Api::write_timestamps},
    {&Engine::WriteSingleSEI, &Api::write_single_sei},
    {&Engine::WriteSPS, &Api::write_sps},
    {&Engine::WritePPS, &Api::write_pps},
    {&Engine::POCPresent, &Api::pic_order_present_flag},
    {&Engine::LiveMode, &Api::live_mode},
});

// Passed on as 1 when they are 0, else as 0.
constexpr auto kInvertedSwitches = std::to_array<FieldPair>({
    {&Engine::TopFieldFirst, &Api::field_order},
    {&Engine::DeblockMode, &Api::use_deblocking_filter},
    {&Engine::InsaneRDO, &Api::fast_rd_optimization},
});

// Subtracting in 64 bits avoids overflow: the lowest int minus 1 stays the lowest int.
int difference(int minuend, int subtrahend) {
    return saturate_to_int(std::int64_t{minuend} - subtrahend);
}

// What a host cannot choose. trelVideoInit sets up two-pass coding later.
void set_fixed_fields(Engine& engine) {
    engine.ChromaFormat = kChroma420;
    engine.SAR_IDC = kSarAutomatic;
    engine.UseNalHRD = engine.EnableME = engine.AnnexB = 1;
    // The record's slice_mode and me_weighted_b_mode are not read by the translation: the engine
    // gets 0 for both whatever the host set, although slice_arg is passed on.
    engine.LosslessCompression = engine.SliceMode = engine.WeightedBiPred = 0;
    engine.UseScalingMatrix = engine.UseOffsetsMatrix = engine.PrintProgress = 0;
    engine.Pass = kSinglePass;
    engine.StatFile.clear();
    // Cleared along with the choice of a single pass, so no pointer from an earlier use of the
    // structure stays behind.
    engine.StatsData = engine.StatsRecordBuffer = nullptr;
    engine.StatsDataSize = 0;
    engine.StatsRecordSizeRef = nullptr;
}

int profile_idc(int profile_id) {
    constexpr int kUnsupported = 777;  // the engine's correction makes it Main
    switch (profile_id) {
        case TREL_PROFILE_BASELINE: return kProfileBaseline;
        case TREL_PROFILE_MAIN: return kProfileMain;
        case TREL_PROFILE_HIGH: return kProfileHigh;
        default: return kUnsupported;
    }
}

void translate_coding_tools(const Api& api, Engine& engine) {
    engine.Profile = profile_idc(api.profile_id);
    // A level_id of 0 leaves the level to the engine; other numbers go through as they are.
    engine.Level = api.level_id != 0 ? api.level_id : kLevelAutomatic;
    // Reads the Profile assigned above, so it has to come after it. The comparison relies on the
    // profile_idc numbers of H.264, where High is 100 and Main is 77.
    engine.TransformType = engine.Profile >= kProfileHigh ? kTransformBoth : kTransform4x4Only;
    // A reordering_delay of 3 gives 2 B frames and 1 gives none. Taking the maximum before
    // subtracting makes 0 and negative numbers give none as well.
    engine.BFramesCount = std::max(api.reordering_delay, 1) - 1;
    engine.SubBlockMode = api.inter_search_shape == TREL_SEARCH_PARTITIONS;
    // The engine takes the count less one: 4 becomes 3, and the host's 0 becomes -1.
    engine.MaxRefIdxL0Minus1 = difference(api.max_l0_active, 1);
    engine.MaxRefIdxL1Minus1 = difference(api.max_l1_active, 1);
}

// A number that is neither the variable nor the constant mode selects coding at fixed QP.
int rate_control_mode(int bit_rate_mode) {
    if (bit_rate_mode == TREL_RATE_VARIABLE) return kVariableBitRate;
    return bit_rate_mode == TREL_RATE_CONSTANT ? kConstantBitRate : kFixedQp;
}

// In percent and in bits the host counts the room left, where the engine counts what is filled.
void translate_buffer(const Api& api, Engine& engine) {
    const int units = api.vbv_buffer_units;
    // With an unknown unit the size and both fullness fields keep what the structure held, which
    // under configure_engine is the engine's default.
    if (units < TREL_BUFFER_PERCENT || units > TREL_BUFFER_90KHZ) return;
    const bool percent = units == TREL_BUFFER_PERCENT;
    const int full = percent ? 100 : api.bit_rate_buffer_size;
    // The presets' 10 and 100 percent reach the engine as 90 and 0. In bits, 2000000 free in a
    // buffer of 8000000 become 6000000 filled. Values in 90 kHz ticks pass unchanged.
    const auto fullness = [&](int given) { return units == TREL_BUFFER_90KHZ ? given : difference(full, given); };
    // Only with percent is the size multiplied, from bytes to bits; with the other units it is
    // passed on as given. 300000000 bytes would be 2400000000 bits, more than an int holds, and
    // saturate.
    engine.CpbSize = saturate_to_int(std::int64_t{api.bit_rate_buffer_size} * (percent ? 8 : 1));
    engine.CpbFullness = fullness(api.vbv_buffer_fullness);
    engine.CpbFullnessTarget = fullness(api.vbv_buffer_fullness_trg);
}

void translate_vui(const Api& api, Engine& engine) {
    engine.VUIFlags = static_cast<int>(api.vui_flags);
    engine.UseVclHRD = uses_vcl_hrd(api);
    engine.VideoFormat = default_video_format(api.video_format, api.frame_rate, api.def_vertical_size);
}

// The field periods that the first `frames` frames last.
int field_periods(int frames, int pulldown) {
    // Frames alternate between two lengths, and an odd last frame has the first one. Five frames
    // of 2 and 3 periods last 2 * 5 + 2 = 12, and of 3 and 2 they last 13.
    const auto in_pattern = [frames](int first, int second) {
        return saturate_to_int(std::int64_t{frames / 2} * (first + second) + (frames & 1) * first);
    };
    switch (pulldown) {
        case TREL_PULLDOWN_23: return in_pattern(2, 3);
        case TREL_PULLDOWN_32: return in_pattern(3, 2);
        case TREL_PULLDOWN_FRAMES_23: return in_pattern(4, 6);
        case TREL_PULLDOWN_FRAMES_32: return in_pattern(6, 4);
        // Without one of the four patterns each frame lasts two periods.
        default: return saturate_to_int(std::int64_t{2} * frames);
    }
}

}  // namespace

bool uses_vcl_hrd(const trelVideoSettings& api) {
    // Both bits have to be set: TREL_VUI_VCL_HRD without TREL_VUI_EXPLICIT does not count. The PSP
    // preset uses the VCL HRD whatever its flags are.
    constexpr std::uint32_t kAsksForVclHrd = TREL_VUI_EXPLICIT | TREL_VUI_VCL_HRD;
    return api.video_type == TREL_PRESET_PSP || (api.vui_flags & kAsksForVclHrd) == kAsksForVclHrd;
}

// Engine fields that neither a table nor a helper names are left alone, so the structure should
// arrive filled with defaults.
void settings_to_engine_params(const trelVideoSettings& api, EncoderSettings& engine) {
    for (const FieldPair& pair : kCopiedFields) engine.*pair.engine = api.*pair.api;
    for (const FieldPair& pair : kSwitches) engine.*pair.engine = api.*pair.api != 0;
    for (const FieldPair& pair : kInvertedSwitches) engine.*pair.engine = api.*pair.api == 0;
    set_fixed_fields(engine);
    translate_coding_tools(api, engine);
    translate_buffer(api, engine);
    translate_vui(api, engine);
    engine.RCMode = rate_control_mode(api.bit_rate_mode);
    engine.PicNumOffset = field_periods(api.timestamp_offset, TREL_PULLDOWN_NONE);
    // Differs from PicNumOffset only under a pulldown pattern: an offset of 100 frames with
    // TREL_PULLDOWN_23 gives 200 there and 50 * 5 = 250 here.
    engine.PicTimeOffset = field_periods(api.timestamp_offset, api.video_pulldown_flag);
}

bool configure_engine(IAVCEncoder& engine, const trelVideoSettings& api, EncoderSettings& corrected) {
    PictureSize size;
    // Has to come first, because fetching the defaults later would overwrite the translated
    // fields.
    engine.get_default_settings(&corrected, &size);
    size.Width = api.def_horizontal_size;
    size.Height = api.def_vertical_size;
    settings_to_engine_params(api, corrected);
    // When the engine refuses, corrected has already been overwritten, so a caller cannot count on
    // its former content.
    return engine.set_settings(&corrected, &size) == kOk;
}

}  // namespace trelvideo
