/*
 * Serialises a slice header record field by field in the order that H.264 prescribes. A decoder
 * finds each field only by parsing those before it, so the conditions here must rest on the same
 * parameter sets that the stream carries. The NAL unit type and nal_ref_idc also decide which
 * fields appear, and must be those of the NAL unit that will hold the slice.
 */
#include "bitstream/slice_header_writer.h"

#include "core/encoder_settings.h"

namespace trelvideo {
namespace {

constexpr int kUniformSliceTypeOffset = 5;  // says that all slices of the picture have this type (H.264 Table 7-6)
constexpr int kEndOfReordering = 3;         // reordering_of_pic_nums_idc of H.264 Table 7-7
constexpr int kExplicitBipredWeights = 1;   // weighted_bipred_idc

int list_count(const SliceHeader& header) {
    if (header.slice_type == SliceType::I) return 0;
    return header.slice_type == SliceType::P ? 1 : 2;
}

void write_picture_identity(BitWriter& writer, const SliceHeader& header, bool idr) {
    const SequenceParams& sps = *header.sps;
    // The field has a fixed width: a log2_max_frame_num_minus4 of 0 gives 4 bits, so frame_num
    // must already be wrapped to 0 to 15.
    write_u(writer, sps.log2_max_frame_num_minus4 + 4, header.frame_num);
    if (!sps.frame_mbs_only_flag) {
        write_flag(writer, header.field_pic_flag);
        if (header.field_pic_flag) write_flag(writer, header.bottom_field_flag);
    }
    if (idr) write_ue(writer, header.idr_pic_id);
    if (sps.pic_order_cnt_type != 0) return;
    write_u(writer, sps.log2_max_pic_order_cnt_lsb_minus4 + 4, header.pic_order_cnt_lsb);
    // A field has a single order count, so only a frame sends the distance to its bottom field.
    if (header.pps->pic_order_present_flag && !header.field_pic_flag) {
        write_se(writer, header.delta_pic_order_cnt_bottom);
    }
}

void write_active_reference_counts(BitWriter& writer, const SliceHeader& header) {
    write_flag(writer, header.num_ref_idx_active_override_flag);
    // Without the override a decoder takes the counts from the PPS. The loops over references
    // further down still use num_ref_idx_active_minus1, so it must then hold the PPS's values.
    if (!header.num_ref_idx_active_override_flag) return;
    for (int list = 0; list < list_count(header); ++list) write_ue(writer, header.num_ref_idx_active_minus1[list]);
}

// H.264 7.3.3.1, for one list.
void write_ref_pic_list_reordering(BitWriter& writer, const SliceHeader& header, int list) {
    const RefListReordering& reordering = header.reordering[list];
    write_flag(writer, reordering.ref_pic_list_reordering_flag);
    if (!reordering.ref_pic_list_reordering_flag) return;
    // One command goes out for each active entry, then the end mark: two active references give
    // two pairs and a 3. A 3 among the commands would end the list early for the decoder.
    for (int i = 0; i <= header.num_ref_idx_active_minus1[list]; ++i) {
        write_ue(writer, reordering.commands[i].reordering_of_pic_nums_idc);
        write_ue(writer, reordering.commands[i].abs_diff_pic_num_minus1);
    }
    write_ue(writer, kEndOfReordering);
}

void write_pred_weight(BitWriter& writer, const PredWeight& weight, bool chroma) {
    write_flag(writer, weight.luma_weight_flag);
    // With the flag clear, a decoder infers a weight of 2 to the power of the denominator field
    // and an offset of 0.
    if (weight.luma_weight_flag) {
        write_se(writer, weight.luma_weight);
        write_se(writer, weight.luma_offset);
    }
    if (!chroma) return;
    write_flag(writer, weight.chroma_weight_flag);
    if (!weight.chroma_weight_flag) return;
    for (const int plane : {kCb, kCr}) {
        write_se(writer, weight.chroma_weight[plane]);
        write_se(writer, weight.chroma_offset[plane]);
    }
}

// H.264 7.3.3.2.
void write_pred_weight_table(BitWriter& writer, const SliceHeader& header) {
    const bool chroma = header.sps->has_chroma();
    write_ue(writer, header.luma_log2_weight_denom);
    if (chroma) write_ue(writer, header.chroma_log2_weight_denom);
    for (int list = 0; list < list_count(header); ++list) {
        for (int i = 0; i <= header.num_ref_idx_active_minus1[list]; ++i) {
            write_pred_weight(writer, header.weights[list][i], chroma);
        }
    }
}

// All that only P and B slices say about their references.
void write_reference_lists(BitWriter& writer, const SliceHeader& header) {
    const bool b_slice = header.slice_type == SliceType::B;
    if (b_slice) write_flag(writer, header.direct_spatial_mv_pred_flag);
    write_active_reference_counts(writer, header);
    for (int list = 0; list < list_count(header); ++list) write_ref_pic_list_reordering(writer, header, list);
    // Implicit weighting, idc 2, derives its weights from picture distances and sends no table.
    if (b_slice ? header.pps->weighted_bipred_idc == kExplicitBipredWeights : header.pps->weighted_pred_flag) {
        write_pred_weight_table(writer, header);
    }
}

// H.264 7.3.3.3. References leave by the sliding window, so no memory management operation follows.
void write_dec_ref_pic_marking(BitWriter& writer, const SliceHeader& header, bool idr) {
    if (idr) {
        write_flag(writer, header.no_output_of_prior_pics_flag);
        write_flag(writer, header.long_term_reference_flag);
    } else {
        write_flag(writer, header.adaptive_ref_pic_marking_mode_flag);
    }
}

void write_deblocking_control(BitWriter& writer, const SliceHeader& header) {
    write_ue(writer, header.disable_deblocking_filter_idc);
    // The syntax ends here when the filter is off; a decoder would read offsets as the data that
    // follows.
    if (header.disable_deblocking_filter_idc == kDeblockOff) return;
    write_se(writer, header.slice_alpha_c0_offset_div2);
    write_se(writer, header.slice_beta_offset_div2);
}

}  // namespace

void write_slice_header(BitWriter& writer, const SliceHeader& header, NalUnitType nal_unit_type, int nal_ref_idc) {
    const PictureParams& pps = *header.pps;
    const bool idr = nal_unit_type == NalUnitType::IdrSlice;
    const bool inter = header.slice_type != SliceType::I;
    bitwriter_reset(writer);
    bitwriter_make_room(writer, kMaxSliceHeaderBytes);

    write_ue(writer, header.first_mb_in_slice);
    write_ue(writer, static_cast<int>(header.slice_type) + kUniformSliceTypeOffset);
    write_ue(writer, pps.pic_parameter_set_id);
    write_picture_identity(writer, header, idr);
    if (inter) write_reference_lists(writer, header);
    if (nal_ref_idc != kNalRefNone) write_dec_ref_pic_marking(writer, header, idr);
    if (inter && pps.entropy_coding_mode_flag) write_ue(writer, header.cabac_init_idc);
    // The delta is relative to 26 + pic_init_qp_minus26: with that field at 0, a slice QP of 30 is
    // sent as 4.
    write_se(writer, header.slice_qp_delta);
    if (pps.deblocking_filter_control_present_flag) write_deblocking_control(writer, header);
    // slice_entropy_begin starts the CABAC engine at the writer's byte position, so no bits may be
    // pending by then. CAVLC data follows at the very next bit.
    if (pps.entropy_coding_mode_flag) bitwriter_flush_byte_aligned(writer, true);
}

}  // namespace trelvideo
