/*
 * Passes the engine's calls on to RateControl, or answers from the settings and fixed defaults
 * when there is none. Slice statistics gather in pic_stats during a coding pass, and
 * rc_end_picture uses them up together with the final size. Filler and buffer state are then read
 * from the updated buffer.
 */
#include "engine/rate/rate_control_facade.h"

#include "core/arithmetic.h"
#include "kernels/cpu.h"

// Rate control computes in floating point, so every operation that reaches it leaves the MMX state first.

namespace trelvideo {
namespace {

constexpr int kHalfSecond = 45000;  // in 90 kHz ticks

int fixed_qp(const EncoderSettings& settings, PictureType type) {
    if (type == PictureType::I) return settings.QuantI;
    // A B picture that serves as a reference takes QuantP.
    return type == PictureType::B ? settings.QuantB : settings.QuantP;
}

bool models_buffer(const RateControlFacade& facade) {
    return facade.rc && facade.rc->buffer.enabled;
}

}  // namespace

RateControlFacade::RateControlFacade(const EncoderParams& params) : settings(params.settings) {
    simd_state_reset();
    if (settings.RCMode != kFixedQp) rc.emplace(params);
}

int rc_picture_qp(RateControlFacade& facade, const CodingPicture& picture) {
    simd_state_reset();
    return facade.rc ? rc_start_picture(*facade.rc, picture) : fixed_qp(facade.settings, picture.type);
}

void rc_begin_picture(RateControlFacade& facade) {
    // Each coding pass starts from zero, otherwise slices of a discarded pass would count towards
    // the picture's mean QP.
    if (facade.rc) facade.rc->pic_stats = {};
}

void rc_end_slice(RateControlFacade& facade, const SliceStats& stats) {
    if (facade.rc) facade.rc->pic_stats += stats;
}

std::int64_t rc_check_picture_size(const RateControlFacade& facade, std::int64_t bits, const DrainState& drain) {
    simd_state_reset();
    return facade.rc ? rc_picture_excess_bits(*facade.rc, bits, drain) : 0;
}

void rc_end_picture(RateControlFacade& facade, std::int64_t bits) {
    simd_state_reset();
    // Once per picture, after its last pass: a second call would charge the bits twice.
    if (facade.rc) rc_finish_picture(*facade.rc, bits);
}

void rc_end_sequence(RateControlFacade& facade, std::int64_t bits) {
    simd_state_reset();
    // Only the buffer hears of these bits; total_bits does not grow.
    if (facade.rc) bm_extend_picture(facade.rc->buffer, bits);
}

int rc_filler_bytes(const RateControlFacade& facade) {
    return facade.rc ? saturate_to_int(facade.rc->buffer.filler_bits / 8) : 0;
}

CpbState rc_cpb_state(const RateControlFacade& facade) {
    simd_state_reset();
    if (!models_buffer(facade)) return {facade.settings.CpbFullness, facade.settings.CpbFullness};
    return bm_cpb_state(facade.rc->buffer, facade.settings.CpbFullnessUnits);
}

int rc_initial_cpb_removal_delay(const RateControlFacade& facade, const CodingPicture& picture) {
    simd_state_reset();
    return models_buffer(facade) ? bm_initial_removal_delay(facade.rc->buffer, picture.cpb_removal_delay) : kHalfSecond;
}

const MultipassStatsRecord* rc_first_pass_record(const RateControlFacade& facade, int display_number) {
    if (!facade.rc) return nullptr;
    const auto& records = facade.rc->records_by_display;
    // With field pictures frame 7 is at index 14, its first field. A negative number becomes a
    // huge index and yields null. The pointer returned leads into the plan and dies if
    // rc_picture_qp abandons the second pass.
    const std::size_t index = static_cast<std::size_t>(display_number) << facade.rc->params.sps.field_pictures;
    return index < records.size() ? records[index] : nullptr;
}

}  // namespace trelvideo
