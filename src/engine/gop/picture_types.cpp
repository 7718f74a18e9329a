#include "engine/gop/picture_types.h"

namespace trelvideo {
namespace {

bool needs_i_picture(const EncoderSettings& settings, const InputPicture& frame, int since_i) {
    if (since_i >= settings.MaxIntraPeriod || frame.type_hint == TypeHint::Chapter) return true;
    if (settings.EnableSCD && frame.type_hint == TypeHint::SceneCut && since_i >= settings.MinIntraPeriod) return true;

    // Where one more I picture has to come before the next chapter mark, it goes halfway there.
    return settings.MaxIntraPeriod - since_i < frame.chapter_distance && frame.chapter_distance <= since_i;
}

bool unfit_for_b_picture(TypeHint hint, int since_anchor) {
    if (hint == TypeHint::Fade) return since_anchor > 1;
    return hint == TypeHint::BeforeSceneCut || hint == TypeHint::WeakPrediction;
}

}  // namespace

GopPosition gop_position_before_idr(const EncoderSettings& settings, int display_number) {
    return {.i_count = settings.IDRPeriod,
            .last_i = display_number - settings.MaxIntraPeriod,
            .last_anchor = display_number - (settings.BFramesCount + 1)};
}

PictureType decide_picture_type(const EncoderSettings& settings, const GopPosition& position, const InputPicture& frame,
                                PictureType candidate) {
    const int since_i = frame.display_number - position.last_i;
    if (candidate == PictureType::I || needs_i_picture(settings, frame, since_i)) return PictureType::I;

    const int since_anchor = frame.display_number - position.last_anchor;
    // With BFramesCount 2 and an anchor at 6, frames 7 and 8 may be B pictures, but 9 has to be P.
    if (candidate == PictureType::P || since_anchor > settings.BFramesCount) return PictureType::P;
    return settings.AdaptiveB && unfit_for_b_picture(frame.type_hint, since_anchor) ? PictureType::P : PictureType::B;
}

bool is_idr_picture(const EncoderSettings& settings, const GopPosition& position, PictureType type) {
    return type == PictureType::I && position.i_count == settings.IDRPeriod;
}

void gop_position_advance(const EncoderSettings& settings, GopPosition& position, int display_number,
                          PictureType type) {
    if (is_b_picture(type)) return;
    position.last_anchor = display_number;
    if (type != PictureType::I) return;
    position.i_count = is_idr_picture(settings, position, type) ? 1 : position.i_count + 1;
    position.last_i = display_number;
}

}  // namespace trelvideo
