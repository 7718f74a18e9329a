/*
 * Assembles the headers of an access unit (delimiter, parameter sets and SEI messages) as well as
 * filler and end of sequence units. Payloads are built in header_writer and then wrapped into NAL
 * units in au_writer, so header_writer is scratch space that the next payload takes over.
 * write_access_unit_headers empties au_writer and therefore comes first for a picture;
 * append_nal_unit and append_filler add behind it. write_end_of_sequence and write_parameter_sets
 * empty au_writer too, so its earlier content must have been taken by then.
 */
#include "engine/picture/access_unit.h"

#include <span>

#include "bitstream/parameter_set_writer.h"
#include "bitstream/sei.h"
#include "core/video_type.h"

namespace trelvideo {
namespace {

// A repetition value other than these two repeats nothing.
bool repeats_at(int repetition, const CodingPicture& picture) {
    if (repetition == kRepeatAtIdr) return picture.is_idr();
    return repetition == kRepeatAtIntra && picture.type == PictureType::I;
}

int user_data_request(int kind) {
    if (kind == TREL_USER_DATA_REGISTERED) return kSeiUserDataRegistered;
    return kind == TREL_USER_DATA_UNREGISTERED ? kSeiUserDataUnregistered : 0;
}

void append_delimiter(AccessUnit& unit, const CodingPicture& picture) {
    write_access_unit_delimiter_rbsp(unit.header_writer, slice_type_of(picture.type));
    append_nal_unit(unit, unit.header_writer, NalUnitType::AccessUnitDelimiter, kNalRefNone);
}

void append_sps(AccessUnit& unit, bool start_code) {
    write_seq_parameter_set(unit.header_writer, unit.params.sps);
    write_nal_unit(unit.header_writer, unit.au_writer, NalUnitType::SequenceParameterSet, kNalRefHighest, 0,
                   start_code);
}

void append_pps(AccessUnit& unit, bool start_code) {
    write_pic_parameter_set(unit.header_writer, unit.params.sps, unit.params.pps);
    write_nal_unit(unit.header_writer, unit.au_writer, NalUnitType::PictureParameterSet, kNalRefHighest, 0, start_code);
}

// The buffering period that the picture asks of each of its two groups of SEI messages.
struct BufferingRequests {
    int after_sps = 0;
    int after_pps = 0;
};

// A buffering period must be the first message of its access unit (H.264 7.4.1.2.3), so it cannot follow the host's
// item.
BufferingRequests buffering_requests(const EncoderSettings& settings, const CodingPicture& picture, bool host_item) {
    // This asks at every picture, but the group after the SPS is only written where the SPS is
    // due.
    if (has_hd_dvd_access_units(settings.VideoType)) return {.after_sps = kSeiBufferingPeriod};
    if (!repeats_at(settings.WritePPS, picture)) return {};
    if (host_item) return {.after_sps = kSeiBufferingPeriod};
    return {.after_pps = kSeiBufferingPeriod};
}

// The span only views the host's bytes, so they must stay valid until write_sei_nal returns.
// Without an item the span stays empty and only the buffering request counts.
void append_sei_after_sps(AccessUnit& unit, const CodingPicture& picture, int request, const UserDataItem* host_item) {
    std::span<const std::uint8_t> user_data;
    if (host_item) {
        request |= user_data_request(host_item->kind);
        user_data = {static_cast<const std::uint8_t*>(host_item->data), static_cast<std::size_t>(host_item->size)};
    }
    write_sei_nal(unit.header_writer, unit.au_writer, picture, unit.params, request, user_data);
}

void append_sei_after_pps(AccessUnit& unit, const CodingPicture& picture, int request) {
    request |= kSeiPictureTiming;
    if (has_hd_dvd_access_units(unit.params.settings.VideoType)) request |= kSeiPanScan;
    // A second field does not ask for the user data, so a frame asks for it once. The input must
    // be set for either field, since its user_data is read below.
    if (!picture.is_second_field()) request |= user_data_request(picture.input->user_data_kind);
    write_sei_nal(unit.header_writer, unit.au_writer, picture, unit.params, request, picture.input->user_data);
}

}  // namespace

// To be asked before a host item is passed on. Where this is false, write_access_unit_headers
// skips the group after the SPS, and the item would be lost together with a buffering period that
// buffering_requests moved there.
bool can_carry_host_item(const EncoderSettings& settings, const CodingPicture& picture) {
    return settings.StreamType >= kStreamWithSei && repeats_at(settings.WriteSPS, picture);
}

void write_access_unit_headers(AccessUnit& unit, CodingPicture& picture, const UserDataItem* host_item) {
    const EncoderSettings& settings = unit.params.settings;
    const bool with_sei = settings.StreamType >= kStreamWithSei;
    const bool with_parameter_sets = settings.StreamType >= kStreamWithParameterSets;
    const bool sps_picture = repeats_at(settings.WriteSPS, picture);
    const bool pps_due = has_pps_in_every_access_unit(settings.VideoType) || repeats_at(settings.WritePPS, picture);
    const BufferingRequests buffering = buffering_requests(settings, picture, host_item != nullptr);
    // These flags can differ from what is due: a stream type with SEI but no parameter sets still
    // gets the SEI group of an SPS picture, though no SPS is written.
    picture.sps_written = with_parameter_sets && sps_picture;
    picture.pps_written = with_parameter_sets && pps_due;

    bitwriter_reset(unit.au_writer);
    // The order from here on matters: a delimiter has to open the access unit, and the SPS goes
    // ahead of the PPS that refers to it.
    if (with_parameter_sets && settings.WriteAUD) append_delimiter(unit, picture);
    if (picture.sps_written) append_sps(unit, settings.AnnexB);
    if (with_sei && sps_picture) append_sei_after_sps(unit, picture, buffering.after_sps, host_item);
    if (picture.pps_written) append_pps(unit, settings.AnnexB);
    if (with_sei) append_sei_after_pps(unit, picture, buffering.after_pps);
}

void append_nal_unit(AccessUnit& unit, const BitWriter& rbsp, NalUnitType type, int nal_ref_idc,
                     int min_payload_bytes) {
    write_nal_unit(rbsp, unit.au_writer, type, nal_ref_idc, min_payload_bytes, unit.params.settings.AnnexB);
}

void append_filler(AccessUnit& unit, int bytes) {
    if (bytes <= 0) return;
    const bool start_code = unit.params.settings.AnnexB;
    // When no filler unit results, a byte stream is padded with zero bytes instead. Without start
    // codes there is no place for such bytes between NAL units, so nothing is added.
    if (write_filler_data_rbsp(unit.header_writer, bytes, start_code) > 0) {
        append_nal_unit(unit, unit.header_writer, NalUnitType::FillerData, kNalRefNone);
    } else if (start_code) {
        write_trailing_zero_bytes(unit.au_writer, bytes);
    }
}

void write_end_of_sequence(AccessUnit& unit) {
    bitwriter_reset(unit.au_writer);
    // This NAL unit has no payload, so whatever the last header left in header_writer must go, or
    // it would be written as one.
    bitwriter_reset(unit.header_writer);
    append_nal_unit(unit, unit.header_writer, NalUnitType::EndOfSequence, kNalRefNone);
}

void write_parameter_sets(AccessUnit& unit) {
    bitwriter_reset(unit.au_writer);
    // Start codes are written here whatever AnnexB says.
    append_sps(unit, true);
    append_pps(unit, true);
}

}  // namespace trelvideo
