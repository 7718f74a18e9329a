/*
 * Decides whether a submitted frame can be converted, then turns it into an input picture with
 * planes, borders and side data. The caller must have had a yes from frame_is_convertible before
 * prepare_input_picture, which checks nothing itself. Both take the output layout and the
 * progressive flag from the same helpers, so the area that is checked and the conversion that is
 * run agree. Conversion comes before padding, because the borders repeat converted samples.
 */
#include "engine/input/prepare_picture.h"

#include <algorithm>
#include <new>

#include "engine/input/plane_operations.h"

namespace trelvideo {
namespace {

ColourOutputLayout output_layout(const EncoderParams& params) {
    return params.sps.has_chroma() ? ColourOutputLayout::Planar420 : ColourOutputLayout::Luma;
}

bool is_progressive(const EncoderParams& params) {
    return params.settings.InterlaceMode == kProgressive;
}

ConvertedSize written_area(const EncoderParams& params, const FrameSubmission& submission) {
    return converted_size(submission.colour_source, output_layout(params), submission.width, submission.height,
                          is_progressive(params));
}

// The area that padding starts from. It is asked for apart from written_area because
// convert_leftovers has also run by the time the borders are filled.
ConvertedSize completed_area(const EncoderParams& params, const FrameSubmission& submission) {
    return completed_size(submission.colour_source, output_layout(params), submission.width, submission.height,
                          is_progressive(params));
}

void convert_planes(InputPicture& picture, const EncoderParams& params, const FrameSubmission& submission) {
    const ColourConvertRequest request = {.dst_y = picture.luma.origin(),
                                          .dst_cb = picture.chroma[kCb].origin(),
                                          .dst_cr = picture.chroma[kCr].origin(),
                                          .src = submission.pixels,
                                          .luma_stride = params.luma_geometry.stride,
                                          .chroma_stride = params.chroma_geometry.stride,
                                          .width = submission.width,
                                          .height = submission.height,
                                          .src_stride = submission.stride,
                                          .progressive = is_progressive(params)};
    convert_colour(request, submission.colour_source, output_layout(params));
    convert_leftovers(request, submission.colour_source, output_layout(params));
}

void pad_input_planes(InputPicture& picture, const EncoderParams& params, const ConvertedSize& written) {
    plane_pad_borders(picture.luma.origin(), plane_rows(params.luma_geometry, false), written.luma_width,
                      written.luma_height);
    // Without chroma the converter's layout is luma alone, and the chroma planes are left alone
    // here too.
    if (!params.sps.has_chroma()) return;
    for (const PaddedPlane& plane : picture.chroma) {
        plane_pad_borders(plane.origin(), plane_rows(params.chroma_geometry, false), written.chroma_width,
                          written.chroma_height);
    }
}

// A block that is empty, of an unknown kind or too large for the memory leaves the picture without user data.
void copy_user_data(InputPicture& picture, const UserDataBlock* block) {
    // Cleared first, so that each early return below leaves no data from an earlier use of the
    // record.
    picture.user_data_kind = 0;
    picture.user_data.clear();
    if (!block || !block->data || block->size <= 0) return;
    if (block->kind != TREL_USER_DATA_REGISTERED && block->kind != TREL_USER_DATA_UNREGISTERED) return;

    const auto* bytes = static_cast<const std::uint8_t*>(block->data);
    try {
        picture.user_data.assign(bytes, bytes + block->size);
        // Set only once the bytes are in place, so a failed allocation leaves the kind at 0.
        picture.user_data_kind = block->kind;
    } catch (const std::bad_alloc&) {
        // After a failed assign the contents are unspecified; an empty vector puts the record back
        // in a known state.
        picture.user_data = std::vector<std::uint8_t>();
    }
}

void copy_side_data(InputPicture& picture, const FrameSubmission& submission) {
    picture.type_hint = submission.chapter_flag ? TypeHint::Chapter : TypeHint::None;
    picture.chapter_distance = submission.chapter_distance;
    picture.pic_struct = submission.pic_struct;
    picture.time_offset = submission.time_offset;
    picture.preview_descriptor = submission.preview_descriptor;

    // A longer text is cut to the room in the record. Elements past user_info_size are not
    // written, so readers must go by the size.
    picture.user_info_size = static_cast<int>(std::min(submission.user_info.size(), picture.user_info.size()));
    std::copy_n(submission.user_info.begin(), picture.user_info_size, picture.user_info.begin());

    // Only the pointer is kept, unlike the block below, whose bytes are copied. The item must
    // therefore outlive the picture's use of it.
    UserDataItem* item = submission.user_data_item;
    picture.host_user_data = item && item->data && item->size > 0 ? item : nullptr;
    copy_user_data(picture, submission.user_data_block);
}

}  // namespace

bool frame_is_convertible(const EncoderParams& params, const FrameSubmission& submission) {
    if (!submission.pixels) return false;
    if (submission.width < 1 || submission.width > params.luma_geometry.width) return false;
    if (submission.height < 1 || submission.height > params.luma_geometry.height) return false;
    // Comes after the null and size checks, so the extent is worked out only for a real pointer
    // and a size within the coded picture.
    if (!reads_within_extent(submission.colour_source, submission.pixels, submission.width, submission.height,
                             submission.stride)) {
        return false;
    }

    // A format or size that cannot be converted shows up as a height of zero. The chroma height
    // counts only when the stream has chroma.
    const ConvertedSize written = written_area(params, submission);
    return written.luma_height > 0 && (written.chroma_height > 0 || !params.sps.has_chroma());
}

void prepare_input_picture(InputPicture& picture, const EncoderParams& params, const FrameSubmission& submission,
                           int display_number) {
    convert_planes(picture, params, submission);
    pad_input_planes(picture, params, completed_area(params, submission));
    copy_side_data(picture, submission);
    // The record may hold values from an earlier picture, so what the submission does not supply
    // is reset. The look-ahead fills in the costs later.
    picture.display_number = display_number;
    picture.costs = {};
    picture.presentation_time = -1;
    picture.duration = 0;
}

}  // namespace trelvideo
