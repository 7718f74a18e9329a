/*
 * Draws encoder settings in layers: a preset with a few special values, then matching rates and
 * buffer sizes, then single fields from a table. The later layers write over the earlier ones, so
 * their order decides which value survives. The result is repaired and tried on a real encoder
 * instance, and a refusal throws the whole draw away and starts again. The same table names the
 * fields when settings are written out as text, so a new row serves both purposes.
 */
#include "streams/random_settings.h"

#include <sstream>

#include "support/messages.h"
#include "support/settings.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

struct Field {
    const char* name;
    // Pointer to the member, which lets one loop read or write any field in the table. It fits
    // 32-bit signed fields only, so frame_rate and vui_flags have no row and are handled by name
    // in draw_preset and describe.
    std::int32_t S::*member;
    int low = 0;
    int high = 0;
    int one_in = 0;  // how rarely it leaves the preset's value; 0 when a function below draws it
};

// Aspect ratios stay moderate, because the decoder rejects one that would shrink the picture to nothing.
constexpr Field kFields[] = {
    {"video_type", &S::video_type},
    {"level_id", &S::level_id},
    {"profile_id", &S::profile_id},
    {"bit_rate", &S::bit_rate},
    {"max_bit_rate", &S::max_bit_rate},
    {"bit_rate_buffer_size", &S::bit_rate_buffer_size},
    {"vbv_buffer_units", &S::vbv_buffer_units},
    {"vbv_buffer_fullness", &S::vbv_buffer_fullness},
    {"vbv_buffer_fullness_trg", &S::vbv_buffer_fullness_trg},
    {"def_horizontal_size", &S::def_horizontal_size, 16, 160, 1},
    {"def_vertical_size", &S::def_vertical_size, 16, 144, 1},
    {"idr_interval", &S::idr_interval, 1, 20, 2},
    {"reordering_delay", &S::reordering_delay, 1, 4, 1},
    {"interlace_mode", &S::interlace_mode, 0, 2, 1},
    {"num_reference_frames", &S::num_reference_frames, 1, 16, 2},
    {"search_range", &S::search_range, 0, 80, 2},
    {"rd_optimization", &S::rd_optimization, 0, 1, 2},
    {"max_l0_active", &S::max_l0_active, 0, 8, 3},
    {"max_l1_active", &S::max_l1_active, 0, 8, 3},
    {"quant_pI", &S::quant_pI, 0, 51, 1},
    {"quant_pP", &S::quant_pP, 0, 51, 1},
    {"quant_pB", &S::quant_pB, 0, 51, 1},
    {"bit_rate_mode", &S::bit_rate_mode, 0, 2, 1},
    {"cpb_removal_delay", &S::cpb_removal_delay, 0, 200, 5},
    {"inter_search_shape", &S::inter_search_shape, 0, 1, 3},
    {"entropy_coding_mode", &S::entropy_coding_mode, 0, 1, 1},
    {"use_hadamard_transform", &S::use_hadamard_transform, 0, 1, 2},
    {"sar_width", &S::sar_width, 1, 16, 5},
    {"sar_height", &S::sar_height, 1, 16, 5},
    {"video_format", &S::video_format, -1, 5, 4},
    {"video_full_range", &S::video_full_range, 0, 1, 4},
    {"use_deblocking_filter", &S::use_deblocking_filter, 0, 1, 4},
    {"deblocking_alphaC0_offset", &S::deblocking_alphaC0_offset, -6, 6, 2},
    {"deblocking_beta_offset", &S::deblocking_beta_offset, -6, 6, 2},
    {"video_pulldown_flag", &S::video_pulldown_flag, 0, 6, 4},
    {"stream_type", &S::stream_type, 0, 2, 3},
    {"frame_mbs_mode", &S::frame_mbs_mode, 0, 1, 3},
    {"write_au_delimiters", &S::write_au_delimiters, 0, 1, 2},
    {"write_seq_end_code", &S::write_seq_end_code, 0, 1, 2},
    {"write_timestamps", &S::write_timestamps, 0, 1, 2},
    {"timestamp_offset", &S::timestamp_offset, 0, 9999999, 4},
    {"ntsc_flag", &S::ntsc_flag, 0, 1, 2},
    {"write_single_sei", &S::write_single_sei, 0, 1, 2},
    {"write_sps", &S::write_sps, 0, 1, 2},
    {"write_pps", &S::write_pps, 0, 1, 2},
    {"log2_max_poc", &S::log2_max_poc, 4, 16, 2},
    {"log2_max_frame_num", &S::log2_max_frame_num, 4, 16, 2},
    {"pic_order_cnt_type", &S::pic_order_cnt_type, 0, 2, 3},
    {"pic_order_present_flag", &S::pic_order_present_flag, 0, 1, 2},
    {"scene_change_detection", &S::scene_change_detection, 0, 1, 2},
    {"slice_arg", &S::slice_arg, 1, 9, 2},
    {"b_slice_reference", &S::b_slice_reference, 0, 1, 1},
    {"b_slice_pyramid", &S::b_slice_pyramid, 0, 1, 1},
    {"cb_offset", &S::cb_offset, -12, 12, 2},
    {"cr_offset", &S::cr_offset, -12, 12, 2},
    {"me_subpel_mode", &S::me_subpel_mode, 0, 2, 3},
    {"me_weighted_p_mode", &S::me_weighted_p_mode, 0, 1, 3},
    {"enable_fast_intra_decisions", &S::enable_fast_intra_decisions, 0, 1, 1},
    {"enable_fast_inter_decisions", &S::enable_fast_inter_decisions, 0, 1, 1},
    {"pic_ar_x", &S::pic_ar_x, -1, 16, 2},
    {"pic_ar_y", &S::pic_ar_y, -1, 16, 2},
    {"calc_quality", &S::calc_quality, 0, 1, 4},
    {"cpu_opt", &S::cpu_opt, 0, 6, 2},
    {"num_threads", &S::num_threads, 0, 16, 2},
    {"live_mode", &S::live_mode, 0, 1, 4},
    {"buffering", &S::buffering, 0, 2, 4},
    {"min_quant", &S::min_quant, 0, 51, 5},
    {"max_quant", &S::max_quant, 0, 51, 5},
    {"min_idr_interval", &S::min_idr_interval, 1, 10, 3},
    {"adaptive_b_frames", &S::adaptive_b_frames, 0, 1, 1},
    {"idr_frequency", &S::idr_frequency, 0, 3, 2},
    {"field_order", &S::field_order, 0, 1, 1},
    {"fast_multi_ref_me", &S::fast_multi_ref_me, 0, 1, 1},
    {"fast_sub_block_me", &S::fast_sub_block_me, 0, 1, 1},
    {"out_of_pic_mvs", &S::out_of_pic_mvs, 0, 1, 3},
    {"constrained_me", &S::constrained_me, 0, 1, 2},
    {"enable_intra_16x16", &S::enable_intra_16x16, 0, 1, 3},
    {"enable_intra_8x8", &S::enable_intra_8x8, 0, 1, 3},
    {"enable_intra_4x4", &S::enable_intra_4x4, 0, 1, 3},
    {"enable_intra_pcm", &S::enable_intra_pcm, 0, 1, 4},
    {"enable_inter_16x16", &S::enable_inter_16x16, 0, 1, 3},
    {"enable_inter_8x8", &S::enable_inter_8x8, 0, 1, 3},
    {"enable_inter_4x4", &S::enable_inter_4x4, 0, 1, 3},
    {"enable_inter_pcm", &S::enable_inter_pcm, 0, 1, 4},
    {"fast_rd_optimization", &S::fast_rd_optimization, 0, 1, 2},
    {"quant_optimization", &S::quant_optimization, 0, 2, 2},
    {"grain_optimization", &S::grain_optimization, 0, 2, 4},
    {"fgo_strength", &S::fgo_strength, 0, 100, 5},
    {"masking_type", &S::masking_type, 0, 3, 2},
    {"masking_strength", &S::masking_strength, -100, 100, 1},
    {"denoise_strength_y", &S::denoise_strength_y, 0, 100, 6},
    {"denoise_strength_c", &S::denoise_strength_c, 0, 100, 6},
    {"black_level", &S::black_level, 0, 255, 6},
    {"bit_rate_scale", &S::bit_rate_scale, 0, 6, 8},
    {"cpb_size_scale", &S::cpb_size_scale, 0, 6, 8},
};

// Starts from trelVideoDefaults, which has to come first because the lines after it replace single
// values of the preset. About two draws in three begin with TREL_PRESET_HIGH, the others with
// any_preset.
S draw_preset(Dice& dice) {
    // TREL_PRESET_HD_DVD_AND_BD_MV gets a draw of its own, beside the range from 0 to 16.
    const int any_preset = dice.one_in(17) ? TREL_PRESET_HD_DVD_AND_BD_MV : dice.between(0, 16);
    S settings;
    trelVideoDefaults(&settings, dice.one_in(3) ? any_preset : TREL_PRESET_HIGH, dice.between(0, 1));
    // Replaces the preset's value, but the row in kFields still draws it again one time in four.
    settings.calc_quality = 1;
    if (dice.one_in(2))
        settings.profile_id = dice.one_of({TREL_PROFILE_BASELINE, TREL_PROFILE_MAIN, TREL_PROFILE_HIGH});
    if (dice.one_in(3)) {
        settings.level_id = dice.one_of({10, TREL_LEVEL_1B, 11, 13, 20, 21, 30, 31, 40, 42, 51, TREL_LEVEL_AUTOMATIC});
    }
    if (dice.one_in(2)) settings.frame_rate = dice.one_of({1.0, 7.5, 15.0, 23.976, 24.0, 29.97, 50.0, 59.94, 100.0});
    // Sets both halves of the ratio to -1 together. The table may afterwards replace either one
    // alone with a value from 1 to 16.
    if (dice.one_in(4)) settings.sar_width = settings.sar_height = -1;
    // Any combination of the lowest eleven flag bits.
    if (dice.one_in(4)) settings.vui_flags = dice.between(0, 0x7FF);
    return settings;
}

// From starved to lavish, with a buffer of a few frames to a few seconds.
void draw_rates(Dice& dice, S& settings) {
    // The shift spreads the rates over powers of two instead of crowding them at the top: from
    // 1000 << 2 = 4000 to 2000 << 12 = 8192000 bits per second.
    settings.bit_rate = dice.between(1000, 2000) << dice.between(2, 12);
    settings.max_bit_rate = settings.bit_rate * dice.between(1, 3);
    const int buffer_ms = dice.between(200, 3000);
    // The product needs 64 bits: 24576000 bits per second times 3000 ms is about 74 billion. After
    // the division the largest result is 73728000, which fits an int again.
    const auto buffer_bits = static_cast<int>(std::int64_t{settings.max_bit_rate} * buffer_ms / 1000);

    settings.vbv_buffer_units = dice.one_of({TREL_BUFFER_PERCENT, TREL_BUFFER_BITS, TREL_BUFFER_90KHZ});
    // The size is given in bytes when the unit is percent and in bits otherwise, so both branches
    // describe the same buffer.
    settings.bit_rate_buffer_size = settings.vbv_buffer_units == TREL_BUFFER_PERCENT ? buffer_bits / 8 : buffer_bits;
    // What a full buffer amounts to in each unit; 3000 ms, for example, are 270000 ticks at 90 per
    // millisecond. The unit serves as the index, so the order here must follow the values of the
    // TREL_BUFFER constants.
    const int full_in_units[] = {100, buffer_bits, 90 * buffer_ms};
    settings.vbv_buffer_fullness = dice.between(0, full_in_units[settings.vbv_buffer_units]);
    settings.vbv_buffer_fullness_trg = dice.between(0, full_in_units[settings.vbv_buffer_units]);
}

// Creates an instance just to learn whether trelVideoNew takes the settings; a null pointer is its
// refusal. Nothing is encoded.
bool accepted(const S& settings) {
    trelVideoInstance* const instance = trelVideoNew(logging_resources, &settings);
    trelVideoFree(instance);
    return instance != nullptr;
}

}  // namespace

// Has no limit on the number of tries, so it returns only once a draw is accepted. A refused draw
// is not patched: the next try begins with a new preset.
trelVideoSettings random_settings(Dice& dice) {
    while (true) {
        S settings = draw_preset(dice);
        draw_rates(dice, settings);
        for (const Field& field : kFields) {
            // The test for zero comes first, so rows without a frequency use up no dice and keep
            // what draw_preset and draw_rates gave them. Adding or moving a row with a frequency
            // changes the order of the throws, and with it the settings that a given sequence of
            // dice leads to.
            if (field.one_in > 0 && dice.one_in(field.one_in))
                settings.*field.member = dice.between(field.low, field.high);
        }
        // Fields drawn independently can contradict each other, so the repair comes after the last
        // draw and before the trial. What is tried is then exactly what is returned.
        settings = repaired(settings);
        if (accepted(settings)) return settings;
    }
}

// Prints every row of the table, also those that kept the preset's value, so a failing case can be
// rebuilt from the text alone. The two fields without a row come first.
std::string describe(const trelVideoSettings& settings) {
    std::ostringstream text;
    text << "frame_rate=" << settings.frame_rate << " vui_flags=" << settings.vui_flags;
    for (const Field& field : kFields) text << ' ' << field.name << '=' << settings.*field.member;
    return text.str();
}

}  // namespace trelvideo::test
