#include "bitstream/sei.h"

#include <array>

#include "bitstream/nal_unit.h"
#include "bitstream/time_code.h"
#include "core/video_type.h"

namespace trelvideo {
namespace {

// No payload without user data is longer.
constexpr std::size_t kMaxFixedPayloadBytes = 64;

// What the payloads are made from.
struct SeiSource {
    const CodingPicture& picture;
    const EncoderParams& params;
    std::span<const std::uint8_t> user_data;
};

bool signals_hrd(const SequenceParams& sps) {
    return sps.vui_parameters_present_flag && sps.vui.signalled_hrd();
}

bool signals_pic_struct(const SequenceParams& sps) {
    return sps.vui_parameters_present_flag && sps.vui.pic_struct_present_flag;
}

// The messages that the settings enable and that mean something. The timing messages are parsed by what the SPS
// signals, and removal delays count from IDR pictures, so no other picture starts a buffering period.
int allowed_messages(const CodingPicture& picture, const EncoderParams& params) {
    int mask = params.settings.SEIMask;
    if (!signals_hrd(params.sps) || !picture.is_idr()) mask &= ~kSeiBufferingPeriod;
    if (!signals_hrd(params.sps) && !signals_pic_struct(params.sps)) mask &= ~kSeiPictureTiming;
    return mask;
}

void write_initial_removal_delay(BitWriter& payload, const HrdParams& hrd, int delay) {
    const int length = hrd.initial_cpb_removal_delay_length_minus1 + 1;
    write_u(payload, length, delay);
    write_u(payload, length, 0);  // initial_cpb_removal_delay_offset
}

// H.264 D.1.1.
void write_buffering_period(BitWriter& payload, const SeiSource& source) {
    const VuiParams& vui = source.params.sps.vui;
    const int delay = source.picture.initial_cpb_removal_delay;
    write_ue(payload, source.params.sps.seq_parameter_set_id);
    if (vui.nal_hrd_parameters_present_flag) write_initial_removal_delay(payload, vui.nal_hrd, delay);
    if (vui.vcl_hrd_parameters_present_flag) write_initial_removal_delay(payload, vui.vcl_hrd, delay);
}

// The short form of the time, which leaves out leading zeros.
void write_time_of_day(BitWriter& payload, const TimeCode& code) {
    const bool minutes_flag = code.minutes != 0 || code.hours != 0;
    write_flag(payload, true);  // seconds_flag
    write_u(payload, 6, code.seconds);
    write_flag(payload, minutes_flag);
    if (!minutes_flag) return;
    write_u(payload, 6, code.minutes);
    write_flag(payload, code.hours != 0);
    if (code.hours != 0) write_u(payload, 5, code.hours);
}

void write_clock_timestamp(BitWriter& payload, const SeiSource& source) {
    constexpr int kInferredTimeOffsetLength = 24;  // H.264 E.2.2
    const SequenceParams& sps = source.params.sps;
    const EncoderSettings& settings = source.params.settings;
    const std::int64_t fields =
        std::int64_t{source.picture.input->time_offset} + source.picture.presentation_time + settings.PicTimeOffset;
    const TimeCode code = time_code_at(fields, sps.vui, settings.NTSCFlag != 0);
    const HrdParams* hrd = sps.vui.signalled_hrd();

    write_u(payload, 2, sps.field_pictures || sps.mb_adaptive_frame_field_flag);  // ct_type: interlaced or not
    write_flag(payload, true);                                                    // nuit_field_based_flag
    write_u(payload, 5, static_cast<int>(code.counting_type));
    write_flag(payload, false);  // full_timestamp_flag
    write_flag(payload, false);  // discontinuity_flag
    write_flag(payload, code.cnt_dropped_flag);
    write_u(payload, 8, code.n_frames);
    write_time_of_day(payload, code);
    write_u(payload, hrd ? hrd->time_offset_length : kInferredTimeOffsetLength, code.time_offset);
}

// H.264 D.1.2. The delays wrap around at their lengths, and all clock timestamps of a message are equal.
void write_picture_timing(BitWriter& payload, const SeiSource& source) {
    constexpr std::array<int, kPicStructCount> kNumClockTs = {1, 1, 1, 2, 2, 3, 3, 2, 3};  // H.264 Table D-1
    const VuiParams& vui = source.params.sps.vui;
    if (const HrdParams* hrd = vui.signalled_hrd()) {
        write_u(payload, hrd->cpb_removal_delay_length_minus1 + 1, source.picture.cpb_removal_delay);
        write_u(payload, hrd->dpb_output_delay_length_minus1 + 1, source.picture.dpb_output_delay);
    }
    if (!vui.pic_struct_present_flag) return;

    const int pic_struct = source.picture.pic_struct;
    const bool timestamps = source.params.settings.WriteTS && vui.num_units_in_tick > 0 && vui.time_scale > 0;
    write_u(payload, 4, pic_struct);
    for (int i = 0; i < kNumClockTs[pic_struct]; ++i) {
        write_flag(payload, timestamps);
        if (timestamps) write_clock_timestamp(payload, source);
    }
}

// H.264 D.1.3. On a disc, a picture of 544 samples shows only the middle 540.
void write_pan_scan_rect(BitWriter& payload, const SeiSource& source) {
    constexpr int kDvdRectId = 0x44564432;
    constexpr int kTrimmedWidth = 544;
    constexpr int kTrim = 2 * 16;  // in 1/16 sample
    const bool dvd = has_dvd_pan_scan(source.params.settings.VideoType);
    const int trim = dvd && source.params.luma_geometry.width == kTrimmedWidth ? kTrim : 0;

    write_ue(payload, dvd ? kDvdRectId : 0);
    write_flag(payload, false);                                              // pan_scan_rect_cancel_flag
    write_ue(payload, 0);                                                    // pan_scan_cnt_minus1
    for (const int offset : {trim, -trim, 0, 0}) write_se(payload, offset);  // left, right, top, bottom
    write_ue(payload, 0);                                                    // pan_scan_rect_repetition_period
}

// H.264 D.1.5. The host's bytes begin with the country code, without which there is no message.
void write_user_data_registered(BitWriter& payload, const SeiSource& source) {
    bitwriter_append(payload, source.user_data);
    if (source.user_data.empty()) bitwriter_append_repeated(payload, 1, 0);
}

// H.264 D.1.6. The host's bytes begin with the UUID, which is filled up when they are too few.
void write_user_data_unregistered(BitWriter& payload, const SeiSource& source) {
    constexpr std::size_t kUuidBytes = 16;
    const std::size_t size = source.user_data.size();
    bitwriter_append(payload, source.user_data);
    if (size < kUuidBytes) bitwriter_append_repeated(payload, kUuidBytes - size, 0xFF);
}

// H.264 D.1.7.
void write_recovery_point(BitWriter& payload, const SeiSource&) {
    write_ue(payload, 0);        // recovery_frame_cnt
    write_flag(payload, false);  // exact_match_flag
    write_flag(payload, false);  // broken_link_flag
    write_u(payload, 2, 0);      // changing_slice_group_idc
}

struct SeiMessage {
    SeiMessageBit bit;
    std::size_t payload_type;
    void (*write_payload)(BitWriter&, const SeiSource&);
};

constexpr std::array<SeiMessage, 6> kSeiMessages = {{
    {kSeiBufferingPeriod, 0, write_buffering_period},
    {kSeiPictureTiming, 1, write_picture_timing},
    {kSeiPanScan, 2, write_pan_scan_rect},
    {kSeiUserDataRegistered, 4, write_user_data_registered},
    {kSeiUserDataUnregistered, 5, write_user_data_unregistered},
    {kSeiRecoveryPoint, 6, write_recovery_point},
}};

// A type or size as bytes that add up to it.
void write_byte_sum(BitWriter& rbsp, std::size_t value) {
    bitwriter_append_repeated(rbsp, value / 0xFF, 0xFF);
    bitwriter_append_repeated(rbsp, 1, static_cast<std::uint8_t>(value % 0xFF));
}

// H.264 7.3.2.3.1. The size comes first, so the payload is written aside.
void write_sei_message(BitWriter& rbsp, const SeiMessage& message, const SeiSource& source) {
    BitWriter payload(kMaxFixedPayloadBytes);
    message.write_payload(payload, source);
    bitwriter_rbsp_trailing_bits(payload, true);

    write_byte_sum(rbsp, message.payload_type);
    write_byte_sum(rbsp, bitwriter_bytes(payload).size());
    bitwriter_append(rbsp, bitwriter_bytes(payload));
}

// Turns the messages gathered so far, if any, into a NAL unit.
void close_sei_nal(BitWriter& rbsp, BitWriter& out, const EncoderSettings& settings) {
    if (bitwriter_bit_count(rbsp) == 0) return;
    bitwriter_make_room(rbsp, 1);
    bitwriter_rbsp_trailing_bits(rbsp);
    write_nal_unit(rbsp, out, NalUnitType::Sei, kNalRefNone, 0, settings.AnnexB != 0);
    bitwriter_reset(rbsp);
}

}  // namespace

void write_sei_nal(BitWriter& rbsp, BitWriter& out, const CodingPicture& picture, const EncoderParams& params,
                   int request_mask, std::span<const std::uint8_t> user_data) {
    const int mask = request_mask & allowed_messages(picture, params);
    bitwriter_reset(rbsp);
    for (const SeiMessage& message : kSeiMessages) {
        if (!(mask & message.bit)) continue;
        write_sei_message(rbsp, message, {picture, params, user_data});
        if (params.settings.WriteSingleSEI) close_sei_nal(rbsp, out, params.settings);
    }
    close_sei_nal(rbsp, out, params.settings);
}

}  // namespace trelvideo
