/*
 * Turns the encoder's view of a picture into the syntax elements of one slice header. The header
 * is cleared first and then filled in steps: identity and output order, active reference counts,
 * list reordering, weights, and last the QP and deblocking fields. Nothing carries over from the
 * slice's previous picture, so fields that a step skips keep their defaults.
 */
#include "engine/picture/slice_header_fields.h"

#include <algorithm>
#include <cstdlib>

namespace trelvideo {
namespace {

constexpr int kIdrPicIdBits = 10;
constexpr int kPicInitQp = 26;

// Running counters wrap to the width of their syntax element: a frame_num of 18 in 4 bits is sent
// as 2.
int low_bits(int value, int count) {
    return value & ((1 << count) - 1);
}

void fill_picture_identity(SliceHeader& header, const EncoderParams& params, const CodingPicture& picture) {
    header.frame_num = low_bits(picture.frame_num, params.sps.log2_max_frame_num_minus4 + 4);
    header.field_pic_flag = picture.is_field();
    header.bottom_field_flag = picture.is_bottom_field();
    header.idr_pic_id = low_bits(picture.idr_pic_id, kIdrPicIdBits);

    // A frame whose bottom field comes first sends its top field's count and steps back from there.
    const bool bottom_first =
        params.pps.pic_order_present_flag && !picture.is_field() && !params.settings.TopFieldFirst;
    // With a poc of 8, a frame with its bottom field first sends 9 and -1, which puts the bottom
    // field at 8. Any other frame sends 8 and 1, which puts it at 9.
    header.pic_order_cnt_lsb = low_bits(picture.poc + bottom_first, params.sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    header.delta_pic_order_cnt_bottom = bottom_first ? -1 : 1;
}

void fill_active_references(SliceHeader& header, const PictureParams& pps, const CodingPicture& picture) {
    const PerList<int>& counts = picture.ref_count[picture.own_structure()];
    PerList<int>& active_minus1 = header.num_ref_idx_active_minus1;
    // The syntax counts from one entry, so an empty list gives 0 rather than -1.
    for (const int list : {0, 1}) active_minus1[list] = std::max(counts[list] - 1, 0);
    header.num_ref_idx_active_override_flag =
        active_minus1[0] != pps.num_ref_idx_l0_default_active_minus1 ||
        (header.slice_type == SliceType::B && active_minus1[1] != pps.num_ref_idx_l1_default_active_minus1);
}

// Our list 0 runs back through the output order. A decoder's runs back through the coding order, which is another
// once B pictures are references, so each entry is named. That happens only in progressive streams.
void fill_list0_reordering(RefListReordering& reordering, const CodingPicture& picture) {
    reordering.ref_pic_list_reordering_flag = true;
    int previous = picture.frame_num;
    for (int i = 0; i < picture.ref_count[kFrameRefs][0]; ++i) {
        const int frame_num = picture.ref_list[kFrameRefs][0][i]->frame_num;
        // Each command is relative to the entry before, and the first to the picture itself. For
        // picture 7 with references 6, 4 and 5 the commands are {0, 0}, {0, 1} and {1, 0}. The
        // differences come from the counts before low_bits cuts them, so a wrap does not disturb
        // them.
        reordering.commands[i] = {frame_num > previous ? 1 : 0, std::abs(frame_num - previous) - 1};
        previous = frame_num;
    }
}

}  // namespace

void fill_slice_header_fields(SliceHeader& header, const EncoderParams& params, const CodingPicture& picture,
                              int first_mb, int slice_qp) {
    const EncoderSettings& settings = params.settings;
    header = {};
    header.sps = &params.sps;
    header.pps = &params.pps;
    // Under MBAFF the syntax counts macroblock pairs, so address 240 is sent as 120.
    header.first_mb_in_slice = params.sps.mb_adaptive_frame_field_flag ? first_mb / 2 : first_mb;
    header.slice_type = slice_type_of(picture.type);
    fill_picture_identity(header, params, picture);
    fill_active_references(header, params.pps, picture);
    if (header.slice_type == SliceType::P && settings.BFramesReference) {
        fill_list0_reordering(header.reordering[0], picture);
    }
    if (picture.weighted) {
        header.luma_log2_weight_denom = kLumaLog2WeightDenom;
        header.weights[0] = picture.weights[0];
    }
    // The header carries only the distance from the initial QP: 30 is sent as 4, and 20 as -6.
    header.slice_qp_delta = slice_qp - kPicInitQp;
    header.disable_deblocking_filter_idc = settings.DeblockMode;
    header.slice_alpha_c0_offset_div2 = settings.AlphaC0Offset;
    header.slice_beta_offset_div2 = settings.BetaOffset;
}

}  // namespace trelvideo
