#pragma once

#include <memory>
#include <vector>

#include "core/input_picture.h"
#include "engine/frame_submission.h"
#include "engine/input/lookahead.h"
#include "macroblock/coding_context.h"

namespace trelvideo {

// The frames between the host and the picture coder: enough records for a group of B pictures with its anchor, for
// "Buffering" seconds, and for the frame that the look-ahead withholds until it has seen the next.
//
// The pool has no lock of its own. Its owner's lock is held for every operation but input_pool_fill.
struct InputPicturePool {
    explicit InputPicturePool(const CodingContext& context);

    const EncoderParams& params;
    std::vector<InputPicture> records;

    // Only the host's thread uses these.
    int next_display_number = 0;
    std::unique_ptr<Lookahead> lookahead;   // null in a second pass
    InputPicture* lookahead_ref = nullptr;  // the frame analysed last
};

// A frame enters in three steps, all on the host's thread. The slow one in the middle touches only the free record
// and the withheld one, neither of which the picture thread looks at.
InputPicture* input_pool_find_free(InputPicturePool& pool);
void input_pool_fill(InputPicturePool& pool, InputPicture& picture, const FrameSubmission& submission);
void input_pool_put(InputPicturePool& pool, InputPicture& picture);

// The earliest frame that is neither taken nor withheld, or null.
InputPicture* input_pool_next(InputPicturePool& pool);

void input_pool_mark_taken(InputPicture& picture);
void input_pool_release(InputPicture& picture);

// Releases the withheld frame; the next one is analysed as a first frame.
void input_pool_end_lookahead(InputPicturePool& pool);

// Frees every record and numbers the frames from 0 again.
void input_pool_reset(InputPicturePool& pool);

}  // namespace trelvideo
