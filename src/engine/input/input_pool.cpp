/*
 * Holds input frames in a fixed set of records whose flags carry their state: free, filled,
 * perhaps withheld for the look-ahead, taken, and free again on release. Filling leaves the
 * display counter alone; input_pool_put advances it and makes the frame known to the pool.
 */
#include "engine/input/input_pool.h"

#include "engine/input/prepare_picture.h"

namespace trelvideo {
namespace {

// The flags of a record; a free one has none.
constexpr std::uint32_t kFilled = 0x04;
constexpr std::uint32_t kTaken = 0x08;
// The analysis of the next frame reads this one's samples and may still change its type_hint, so
// it must not be handed out yet.
constexpr std::uint32_t kWithheld = 0x10;

// "Buffering" seconds of frames; none at 0, when the host's thread waits for each picture that makes room.
int waiting_frames(const EncoderSettings& settings) {
    // For example, 2 seconds at 30000 / 1001 give 59 frames, rounded down. The product is formed
    // in 64 bits so that it can't overflow an int.
    return static_cast<int>(std::int64_t{settings.Buffering} * settings.TimeScale / settings.NumUnitsInTick);
}

void picture_buffers_alloc(InputPicture& picture, const EncoderParams& params) {
    picture.luma = PaddedPlane(params.luma_geometry);
    for (PaddedPlane& plane : picture.chroma) plane = PaddedPlane(params.chroma_geometry);
}

}  // namespace

InputPicturePool::InputPicturePool(const CodingContext& context) : params(context.params) {
    const EncoderSettings& settings = params.settings;
    if (settings.Pass < kSecondPass) lookahead = std::make_unique<Lookahead>(context);

    // With 2 B pictures, 59 waiting frames and a look-ahead this makes 2 + 1 + 59 + 1 = 63
    // records. The vector must not be resized later, as lookahead_ref and the callers hold
    // pointers into it.
    records.resize(settings.BFramesCount + 1 + waiting_frames(settings) + (lookahead ? 1 : 0));
    for (InputPicture& picture : records) picture_buffers_alloc(picture, params);
}

// Always the first free one, so that the planes of records that are never needed cost no memory.
InputPicture* input_pool_find_free(InputPicturePool& pool) {
    for (InputPicture& picture : pool.records) {
        if (picture.flags == 0) return &picture;
    }
    return nullptr;
}

void input_pool_fill(InputPicturePool& pool, InputPicture& picture, const FrameSubmission& submission) {
    prepare_input_picture(picture, pool.params, submission, pool.next_display_number);
    if (pool.lookahead) lookahead_analyse(*pool.lookahead, picture, pool.lookahead_ref);
}

void input_pool_put(InputPicturePool& pool, InputPicture& picture) {
    ++pool.next_display_number;
    picture.flags = kFilled;
    if (!pool.lookahead) return;

    // Must come before lookahead_ref moves on, or the previous frame would stay withheld.
    input_pool_end_lookahead(pool);
    picture.flags |= kWithheld;
    pool.lookahead_ref = &picture;
}

InputPicture* input_pool_next(InputPicturePool& pool) {
    InputPicture* earliest = nullptr;
    for (InputPicture& picture : pool.records) {
        // One comparison rules out free, taken and withheld records alike.
        if (picture.flags != kFilled) continue;
        // Records are reused as they fall free, so their place in the vector says nothing about
        // display order.
        if (!earliest || picture.display_number < earliest->display_number) earliest = &picture;
    }
    return earliest;
}

void input_pool_mark_taken(InputPicture& picture) {
    // kFilled stays set, and the record can't be refilled before its release.
    picture.flags |= kTaken;
}

void input_pool_release(InputPicture& picture) {
    picture.flags = 0;
}

// Needed after the last frame too, which no later input_pool_put would release.
void input_pool_end_lookahead(InputPicturePool& pool) {
    if (pool.lookahead_ref) pool.lookahead_ref->flags &= ~kWithheld;
    pool.lookahead_ref = nullptr;
}

void input_pool_reset(InputPicturePool& pool) {
    for (InputPicture& picture : pool.records) input_pool_release(picture);
    pool.next_display_number = 0;
    pool.lookahead_ref = nullptr;
}

}  // namespace trelvideo
