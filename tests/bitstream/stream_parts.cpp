/*
 * Fills parameter and header records by hand and writes the parameter sets as NAL units. The
 * picture size stands both in the plane geometries and in the SPS, as 6 by 4 macroblocks or 96 by
 * 64 samples, and has to change in all of them together.
 */
#include "bitstream/stream_parts.h"

#include "bitstream/nal_unit.h"
#include "bitstream/parameter_set_writer.h"

namespace trelvideo::test {

Bytes bytes_of(const BitWriter& writer) {
    const auto bytes = bitwriter_bytes(writer);
    return {bytes.begin(), bytes.end()};
}

EncoderParams small_stream_params() {
    EncoderParams params;
    params.mb_geometry = plane_geometry_set(6, 4, 0);
    params.luma_geometry = plane_geometry_set(96, 64, 32);
    SequenceParams& sps = params.sps;
    sps.profile_idc = kProfileHigh;
    sps.level_idc = 30;
    // The POC field has 4 + 4 = 8 bits, so pic_order_cnt_lsb has to stay below 256.
    sps.log2_max_pic_order_cnt_lsb_minus4 = 4;
    sps.num_ref_frames = 3;
    sps.pic_width_in_mbs_minus1 = 5;
    sps.pic_height_in_map_units_minus1 = 3;
    sps.vui_parameters_present_flag = true;
    sps.vui.timing_info_present_flag = true;
    sps.vui.num_units_in_tick = 1;
    // H.264 counts two ticks to a frame, so 50 / (2 * 1) gives the 25 frames.
    sps.vui.time_scale = 50;
    sps.vui.num_reorder_frames = 1;
    sps.vui.max_dec_frame_buffering = 4;
    params.pps.transform_8x8_mode_flag = true;
    return params;
}

SliceHeader whole_picture_header(const EncoderParams& params, SliceType type, int frame_num, int poc) {
    SliceHeader header;
    // The header keeps addresses inside params, which must outlive it.
    header.sps = &params.sps;
    header.pps = &params.pps;
    header.slice_type = type;
    header.frame_num = frame_num;
    header.pic_order_cnt_lsb = poc;
    header.disable_deblocking_filter_idc = kDeblockOff;
    return header;
}

void append_parameter_sets(BitWriter& stream, const EncoderParams& params) {
    BitWriter rbsp;
    write_seq_parameter_set(rbsp, params.sps);
    write_nal_unit(rbsp, stream, NalUnitType::SequenceParameterSet, kNalRefHighest, 0, true);
    write_pic_parameter_set(rbsp, params.sps, params.pps);
    write_nal_unit(rbsp, stream, NalUnitType::PictureParameterSet, kNalRefHighest, 0, true);
}

}  // namespace trelvideo::test
