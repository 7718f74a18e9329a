#pragma once

#include <cstdint>
#include <optional>

#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "core/slice_stats.h"
#include "engine/rate/rate_control.h"

namespace trelvideo {

// Rate control as the rest of the engine sees it; at fixed QP it answers alone. Only the picture thread calls. For
// each picture: rc_picture_qp; for each pass rc_begin_picture, rc_end_slice and rc_check_picture_size; rc_end_picture;
// then rc_filler_bytes and rc_cpb_state.
struct RateControlFacade {
    // Reads the statistics and makes the plan in a second pass. The parameters must outlive the facade.
    explicit RateControlFacade(const EncoderParams& params);

    const EncoderSettings& settings;
    std::optional<RateControl> rc;  // none at fixed QP
};

// The QP for the picture's first pass, 0 to 51. Its detail and weights must be known.
int rc_picture_qp(RateControlFacade& facade, const CodingPicture& picture);

void rc_begin_picture(RateControlFacade& facade);
void rc_end_slice(RateControlFacade& facade, const SliceStats& stats);

// The bits by which an access unit of this size is too large, or 0.
std::int64_t rc_check_picture_size(const RateControlFacade& facade, std::int64_t bits, const DrainState& drain);

void rc_end_picture(RateControlFacade& facade, std::int64_t bits);

// An end of sequence takes its time to arrive, which the pictures after a flush must allow for.
void rc_end_sequence(RateControlFacade& facade, std::int64_t bits);

// What must follow the picture just ended so that the buffer does not overflow.
int rc_filler_bytes(const RateControlFacade& facade);

CpbState rc_cpb_state(const RateControlFacade& facade);

// In 90 kHz ticks, for an IDR picture that has not been ended yet.
int rc_initial_cpb_removal_delay(const RateControlFacade& facade, const CodingPicture& picture);

// What the first pass noted about the frame, or about its first field; null outside a second pass and for a frame that
// the statistics lack.
const MultipassStatsRecord* rc_first_pass_record(const RateControlFacade& facade, int display_number);

}  // namespace trelvideo
