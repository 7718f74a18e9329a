/*
 * Holds the values of the host's presets as compile-time data. A record is built from it in
 * layers, each replacing what it shares with the one before: kCommonValues, then the coding and
 * picture parts of one Preset, then its further list. The rate part is turned into a buffer size
 * and rates last, once profile and level are known. This order lets a row list just its
 * departures, as Main does with a reordering_delay of 4 over the common 2. Both lists are made of
 * FieldValue, so a preset can set one more field without new code.
 */
#pragma once

#include <array>
#include <cstdint>

#include "core/parameter_sets.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// One assignment to the record, with the TV standard chosen when it is applied. A pointer to
// member names the field without needing a record, which is why the tables can be constant and a
// single loop can apply them. It reaches 32-bit integer fields only; frame_rate, which takes a
// fraction, is set by code.
struct FieldValue {
    std::int32_t trelVideoSettings::*field = nullptr;  // null fills up a list
    // Must stay declared before ntsc, whose default reads it: members are initialised in the order
    // of their declaration.
    int pal = 0;
    // An entry with one number gives it to both standards. {sar_height, 11} means 11 for PAL and
    // NTSC, while {sar_width, 12, 10} beside it makes samples of 12:11 in PAL and 10:11 in NTSC.
    int ntsc = pal;
};

// What every preset starts from; the other fields start from 0.
inline constexpr auto kCommonValues = std::to_array<FieldValue>({
    {&trelVideoSettings::idr_interval, 33},
    {&trelVideoSettings::reordering_delay, 2},
    {&trelVideoSettings::use_b_slices, 1},
    {&trelVideoSettings::rd_optimization, 1},
    {&trelVideoSettings::quant_pI, 24},
    {&trelVideoSettings::quant_pP, 25},
    {&trelVideoSettings::quant_pB, 27},
    {&trelVideoSettings::inter_search_shape, TREL_SEARCH_PARTITIONS},
    {&trelVideoSettings::entropy_coding_mode, TREL_ENTROPY_CABAC},
    {&trelVideoSettings::use_hadamard_transform, 1},
    {&trelVideoSettings::sar_width, 1},
    {&trelVideoSettings::sar_height, 1},
    {&trelVideoSettings::video_format, TREL_VIDEO_FORMAT_PAL, TREL_VIDEO_FORMAT_NTSC},
    {&trelVideoSettings::vbv_buffer_fullness, 10},
    {&trelVideoSettings::vbv_buffer_fullness_trg, 100},
    {&trelVideoSettings::use_deblocking_filter, 1},
    {&trelVideoSettings::deblocking_alphaC0_offset, -1},
    {&trelVideoSettings::deblocking_beta_offset, -1},
    {&trelVideoSettings::stream_type, TREL_STREAM_WITH_PARAMETER_SETS},
    {&trelVideoSettings::write_au_delimiters, 1},
    {&trelVideoSettings::write_seq_end_code, 1},
    {&trelVideoSettings::write_timestamps, 1},
    {&trelVideoSettings::ntsc_flag, 0, 1},
    {&trelVideoSettings::log2_max_poc, 8},
    {&trelVideoSettings::log2_max_frame_num, 8},
    {&trelVideoSettings::scene_change_detection, 1},
    {&trelVideoSettings::vcsd_sensibility, 50},
    {&trelVideoSettings::slice_mode, 1},
    {&trelVideoSettings::slice_arg, 1},
    {&trelVideoSettings::cb_offset, 1},
    {&trelVideoSettings::cr_offset, 1},
    {&trelVideoSettings::me_subpel_mode, TREL_SUBPEL_QUARTER},
    {&trelVideoSettings::me_weighted_p_mode, 1},
    {&trelVideoSettings::enable_fast_intra_decisions, 1},
    {&trelVideoSettings::enable_fast_inter_decisions, 1},
    {&trelVideoSettings::pic_ar_x, -1},
    {&trelVideoSettings::pic_ar_y, -1},
    {&trelVideoSettings::max_quant, 51},
    {&trelVideoSettings::min_idr_interval, 1},
    {&trelVideoSettings::adaptive_b_frames, 1},
    {&trelVideoSettings::idr_frequency, 1},
    {&trelVideoSettings::fast_multi_ref_me, 1},
    {&trelVideoSettings::fast_sub_block_me, 1},
    {&trelVideoSettings::out_of_pic_mvs, 1},
    {&trelVideoSettings::enable_intra_16x16, 1},
    {&trelVideoSettings::enable_intra_8x8, 1},
    {&trelVideoSettings::enable_intra_4x4, 1},
    {&trelVideoSettings::enable_inter_16x16, 1},
    {&trelVideoSettings::enable_inter_8x8, 1},
    {&trelVideoSettings::enable_inter_4x4, 1},
    {&trelVideoSettings::fast_rd_optimization, 1},
    {&trelVideoSettings::quant_optimization, 2},
});

// The unit of buffer_time, so that a row reads in seconds: 4 * kOneSecond is 360000 ticks.
// set_rate_fields divides by the same constant.
inline constexpr int kOneSecond = kHrdClockRate;

// One row of kPresets. The rows are nested braces without member names, so the order of the
// members is part of the table: exchanging two of the same type still compiles and swaps their
// values in each row.
struct Preset {
    // The key that find_preset compares. The first match wins, so a second row with the same
    // number would not be reached. Alias numbers are resolved before the search and need no row.
    int video_type;
    // String literals, so the pointer handed to the host stays valid. A name does not identify a
    // preset: the rows of TREL_PRESET_HIGH_DVD and TREL_PRESET_BD_MV_SD share theirs.
    struct {
        const char* pal;
        const char* ntsc;
    } name;
    struct {
        // Also decides which common tools survive: outside High the 8x8 switches are cleared, and
        // Baseline loses B frames, weighted prediction and CABAC as well.
        int profile;
        // Ten times the level's number, so 31 is level 3.1. It also caps the buffer, so lowering
        // it can shrink bit_rate_buffer_size with the rate part unchanged.
        int level;
        int search_range;
        // Not compared with the level when the preset is applied, so a row has to fit by itself.
        // At level 4.1 a 1920x1080 frame takes 120 * 68 = 8160 macroblocks, and the level's 32768
        // hold 4 of them.
        int reference_frames;
    } coding;
    struct {
        // The rows with a constant rate give the same number as average and peak; set_rate_fields
        // copies both in either mode and does not make them agree.
        int mode;
        // In bits per second, and not above peak in these rows, because check_dependencies reports
        // a variable rate whose average exceeds its maximum.
        int average;
        // In bits per second. It is divided by 8 before it is multiplied by buffer_time, so a peak
        // that is no multiple of 8 would lose the remainder.
        int peak;
        // The 1seg row has 130000 ticks at 384000 bits per second: 48000 * 130000 / 90000 gives
        // 69333 bytes, before the level's cap and the rounding.
        int buffer_time;  // the buffer holds this long at the peak rate, if the level allows; in ticks of 90 kHz
    } rate;
    struct {
        // A value other than progressive needs a profile above Baseline and a level that has
        // interlacing; otherwise the preset's own record draws C012 or C020.
        int interlace_mode;
        int width;
        // The standards differ in lines, 576 against 480 for DVD, while the width is shared. Rows
        // whose height is the same in both repeat the number.
        int pal_height;
        int ntsc_height;
    } picture;
    // Applied after the profile has cleared its tools, so a Baseline row that listed
    // reordering_delay would undo the reset to 1. Unused places have a null field and are skipped.
    // The longest list, that of TREL_PRESET_BD_MV_SD, fills all seven; a longer one does not
    // compile until the array grows.
    std::array<FieldValue, 7> further{};
};

// The first also serves every unknown number.
inline constexpr auto kPresets = std::to_array<Preset>({
    {TREL_PRESET_BASELINE,
     {"H264 baseline PAL video", "H264 baseline NTSC video"},
     {TREL_PROFILE_BASELINE, 31, 63, 1},
     {TREL_RATE_VARIABLE, 600000, 1150000, 4 * kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 320, 240, 240}},
    {TREL_PRESET_VIDEO_CD,
     {"H264 baseline VideoCD PAL video", "H264 baseline VideoCD NTSC video"},
     {TREL_PROFILE_BASELINE, 31, 63, 1},
     {TREL_RATE_VARIABLE, 600000, 1150000, 4 * kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 352, 288, 240}},
    {TREL_PRESET_MAIN,
     {"H264 main PAL video", "H264 main NTSC video"},
     {TREL_PROFILE_MAIN, 31, 127, 4},
     {TREL_RATE_VARIABLE, 3000000, 8000000, 4 * kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 704, 576, 480},
     {{{&trelVideoSettings::reordering_delay, 4},
       {&trelVideoSettings::b_slice_reference, 1},
       {&trelVideoSettings::b_slice_pyramid, 1}}}},
    {TREL_PRESET_SUPER_VCD,
     {"H264 main SuperVCD PAL video", "H264 main SuperVCD NTSC video"},
     {TREL_PROFILE_MAIN, 31, 127, 4},
     {TREL_RATE_VARIABLE, 1150000, 2300000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 480, 576, 480}},
    {TREL_PRESET_MAIN_DVD,
     {"H264 main DVD PAL video", "H264 main DVD NTSC video"},
     {TREL_PROFILE_MAIN, 31, 127, 4},
     {TREL_RATE_VARIABLE, 3000000, 8000000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 720, 576, 480}},
    {TREL_PRESET_HIGH,
     {"H264 high PAL video", "H264 high NTSC video"},
     {TREL_PROFILE_HIGH, 41, 255, 4},
     {TREL_RATE_VARIABLE, 6000000, 8000000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 1920, 1080, 1080},
     {{{&trelVideoSettings::reordering_delay, 3}}}},
    {TREL_PRESET_HIGH_DVD,
     {"H264 high DVD PAL video", "H264 high DVD NTSC video"},
     {TREL_PROFILE_HIGH, 32, 255, 4},
     {TREL_RATE_VARIABLE, 3000000, 8000000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 720, 576, 480},
     {{{&trelVideoSettings::sar_width, 12, 10},
       {&trelVideoSettings::sar_height, 11},
       {&trelVideoSettings::pic_order_present_flag, 1}}}},
    {TREL_PRESET_HD_DVD,
     {"H264 high HD-DVD PAL video", "H264 high HD-DVD NTSC video"},
     {TREL_PROFILE_HIGH, 41, 511, 4},
     {TREL_RATE_VARIABLE, 20000000, 24000000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 1920, 1080, 1080},
     {{{&trelVideoSettings::pic_order_present_flag, 1},
       {&trelVideoSettings::idr_interval, 18},
       {&trelVideoSettings::reordering_delay, 3}}}},
    {TREL_PRESET_BD_MV_SD,
     {"H264 high DVD PAL video", "H264 high DVD NTSC video"},
     {TREL_PROFILE_HIGH, 32, 255, 4},
     {TREL_RATE_VARIABLE, 8000000, 10000000, kOneSecond},
     {TREL_INTERLACE_FIELDS, 720, 576, 480},
     {{{&trelVideoSettings::idr_interval, 18},
       {&trelVideoSettings::reordering_delay, 3},
       {&trelVideoSettings::frame_mbs_mode, 1},
       {&trelVideoSettings::sar_width, 12, 10},
       {&trelVideoSettings::sar_height, 11},
       {&trelVideoSettings::constrained_me, 1},
       {&trelVideoSettings::write_single_sei, 1}}}},
    {TREL_PRESET_BD_MV,
     {"H264 high HD-DVD PAL video", "H264 high HD-DVD NTSC video"},
     {TREL_PROFILE_HIGH, 41, 511, 4},
     {TREL_RATE_VARIABLE, 20000000, 24000000, kOneSecond},
     {TREL_INTERLACE_FIELDS, 1920, 1080, 1080},
     {{{&trelVideoSettings::idr_interval, 18},
       {&trelVideoSettings::reordering_delay, 3},
       {&trelVideoSettings::frame_mbs_mode, 1},
       {&trelVideoSettings::slice_arg, 4},
       {&trelVideoSettings::constrained_me, 1},
       {&trelVideoSettings::write_single_sei, 1}}}},
    {TREL_PRESET_PSP,
     {"H264 Sony PSP compatible PAL video", "H264 Sony PSP compatible NTSC video"},
     {TREL_PROFILE_MAIN, 13, 127, 2},
     {TREL_RATE_VARIABLE, 700000, 768000, kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 320, 240, 240},
     {{{&trelVideoSettings::idr_interval, 120},
       {&trelVideoSettings::reordering_delay, 3},
       {&trelVideoSettings::min_idr_interval, 2},
       {&trelVideoSettings::constrained_me, 1},
       {&trelVideoSettings::write_single_sei, 1}}}},
    {TREL_PRESET_HDV_HD1,
     {"H264 high HDV HD1 PAL video", "H264 high HDV HD1 NTSC video"},
     {TREL_PROFILE_HIGH, 41, 255, 4},
     {TREL_RATE_CONSTANT, 8000000, 8000000, 4 * kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 1280, 720, 720},
     {{{&trelVideoSettings::reordering_delay, 3}}}},
    {TREL_PRESET_HDV_HD2,
     {"H264 high HDV HD2 PAL video", "H264 high HDV HD2 NTSC video"},
     {TREL_PROFILE_HIGH, 41, 511, 4},
     {TREL_RATE_CONSTANT, 10000000, 10000000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 1920, 1080, 1080},
     {{{&trelVideoSettings::reordering_delay, 3}}}},
    {TREL_PRESET_IPOD,
     {"H264 Apple iPOD compatible PAL video", "H264 Apple iPOD compatible NTSC video"},
     {TREL_PROFILE_BASELINE, 13, 127, 2},
     {TREL_RATE_VARIABLE, 600000, 900000, 4 * kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 320, 240, 240},
     {{{&trelVideoSettings::idr_interval, 32}}}},
    {TREL_PRESET_BD_MV_LOW_PEAK,
     {"H264 high HD-DVD PAL video", "H264 high HD-DVD NTSC video"},
     {TREL_PROFILE_HIGH, 41, 511, 4},
     {TREL_RATE_VARIABLE, 20000000, 21000000, kOneSecond},
     {TREL_INTERLACE_FIELDS, 1920, 1080, 1080},
     {{{&trelVideoSettings::frame_mbs_mode, 1},
       {&trelVideoSettings::slice_arg, 4},
       {&trelVideoSettings::constrained_me, 1},
       {&trelVideoSettings::write_single_sei, 1},
       {&trelVideoSettings::idr_interval, 18},
       {&trelVideoSettings::reordering_delay, 3}}}},
    {TREL_PRESET_IPOD_VGA,
     {"H264 Apple iPOD compatible PAL video", "H264 Apple iPOD compatible NTSC video"},
     {TREL_PROFILE_BASELINE, 30, 127, 2},
     {TREL_RATE_VARIABLE, 970000, 1200000, 4 * kOneSecond},
     {TREL_INTERLACE_PROGRESSIVE, 640, 480, 480},
     {{{&trelVideoSettings::idr_interval, 32}}}},
    {TREL_PRESET_1SEG,
     {"H264 1seg compatible video", "H264 1seg compatible video"},
     {TREL_PROFILE_BASELINE, 12, 63, 3},
     {TREL_RATE_CONSTANT, 384000, 384000, 130000},
     {TREL_INTERLACE_PROGRESSIVE, 320, 240, 240},
     {{{&trelVideoSettings::video_format, TREL_VIDEO_FORMAT_NTSC},
       {&trelVideoSettings::log2_max_frame_num, 7},
       {&trelVideoSettings::pic_order_cnt_type, 2}}}},
    {TREL_PRESET_HD_DVD_AND_BD_MV,
     {"H264 Redundant HD-DVD & BD-MV PAL video", "H264 Redundant HD-DVD & BD-MV NTSC video"},
     {TREL_PROFILE_HIGH, 41, 511, 4},
     {TREL_RATE_VARIABLE, 20000000, 24000000, 4 * kOneSecond},
     {TREL_INTERLACE_FIELDS, 1920, 1080, 1080},
     {{{&trelVideoSettings::idr_interval, 18},
       {&trelVideoSettings::reordering_delay, 3},
       {&trelVideoSettings::frame_mbs_mode, 1},
       {&trelVideoSettings::constrained_me, 1},
       {&trelVideoSettings::write_single_sei, 1},
       {&trelVideoSettings::pic_order_present_flag, 1}}}},
});

}  // namespace trelvideo
