/*
 * Holds one slice's header as plain values that start from usable defaults or zeros, plus links to
 * the parameter sets it belongs to.
 */
#pragma once

#include <array>

#include "core/mb_info.h"
#include "core/parameter_sets.h"
#include "core/picture_type.h"
#include "core/pred_weight.h"

namespace trelvideo {

// ref_pic_list_reordering() of one list (H.264 7.3.3.1): when the flag is set, one command per active index.
struct RefListReordering {
    struct Command {
        int reordering_of_pic_nums_idc = 0;
        int abs_diff_pic_num_minus1 = 0;
    };

    bool ref_pic_list_reordering_flag = false;
    std::array<Command, kMaxReferences> commands;
};

// slice_header() of H.264 7.3.3.
struct SliceHeader {
    // Not owned: both parameter sets must outlive the header, and the pointers are null until set.
    const SequenceParams* sps = nullptr;
    const PictureParams* pps = nullptr;
    int first_mb_in_slice = 0;
    SliceType slice_type = SliceType::I;
    int frame_num = 0;
    bool field_pic_flag = false;
    bool bottom_field_flag = false;
    int idr_pic_id = 0;
    int pic_order_cnt_lsb = 0;
    // Added to the top field's order count in a frame: with a top count of 8, the default puts the
    // bottom field at 9.
    int delta_pic_order_cnt_bottom = 1;
    bool direct_spatial_mv_pred_flag = true;
    bool num_ref_idx_active_override_flag = false;
    PerList<int> num_ref_idx_active_minus1{};
    PerList<RefListReordering> reordering;
    // Must match the weights: a luma_weight of 32 is a factor of 1 under the exponent 5, but of 32
    // under this default.
    int luma_log2_weight_denom = 0;
    int chroma_log2_weight_denom = 0;
    PredWeightTable weights;
    bool no_output_of_prior_pics_flag = false;
    bool long_term_reference_flag = false;
    bool adaptive_ref_pic_marking_mode_flag = false;
    int cabac_init_idc = 0;
    int slice_qp_delta = 0;
    int disable_deblocking_filter_idc = 0;
    int slice_alpha_c0_offset_div2 = 0;
    int slice_beta_offset_div2 = 0;
};

}  // namespace trelvideo
