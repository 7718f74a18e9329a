/*
 * Passes coded units and preview pictures from the engine to the host. For a picture, the records
 * describing it go out first, then its bytes, then statistics and timing, all through the
 * instance's stream. The instance carries the state between calls: `aborted` ends further output,
 * and `last_stamps` links each unit's timing to the one before.
 */
#include "api/std_video_callback.h"

#include <cstring>

#include "api/instance.h"
#include "api/output_stream.h"
#include "api/preview.h"
#include "api/session.h"
#include "api/side_records.h"
#include "api/timestamps.h"
#include "kernels/cpu.h"

namespace trelvideo {
namespace {

// The signed cast lets a stamp that has wrapped below zero print as a small negative time instead
// of a huge one.
int milliseconds(std::uint64_t stamp) {
    return static_cast<int>(static_cast<std::int64_t>(stamp) / (TREL_STAMPS_PER_SECOND / 1000));
}

void announce_picture(trelVideoInstance& instance, const CodedPictureRecord& picture) {
    // Display ordinals count fields, two to a frame, so 14 and 15 both belong to frame 7.
    const int frame = picture.display_ordinal / 2;
    if (picture.hint == TypeHint::SceneCut) {
        instance.trace(TREL_TRACE_SCENES, "H.264/AVC: New scene detected at frame %d.", frame);
    } else if (picture.hint == TypeHint::Chapter) {
        instance.trace(TREL_TRACE_SCENES, "H.264/AVC: New chapter started at frame %d.", frame);
    }
    OutputStream& stream = *instance.stream;
    if (picture.has_sps) {
        send_record(stream, TREL_RECORD_SEQUENCE, sequence_info_record(*instance.settings));
        send_record(stream, TREL_RECORD_GOP, gop_info_record(*instance.settings, picture.idr));
    }
    send_record(stream, TREL_RECORD_PICTURE, picture_info_record(picture.type, picture.pic_struct));
}

void report_picture(trelVideoInstance& instance, const CodedPictureRecord& picture) {
    OutputStream& stream = *instance.stream;
    // Taken once, so that both records and the trace show the same state.
    const EncoderStatistics statistics = current_statistics(instance);
    send_record(stream, TREL_RECORD_ENCODING_STATS, encoding_stats_record(statistics));
    send_record(stream, TREL_RECORD_BUFFER_STATS, buffer_stats_record(*instance.settings, statistics));
    instance.trace(TREL_TRACE_TIMING, "H.264/AVC: beg fullness = %d, end fullness = %d", statistics.cpb_before,
                   statistics.cpb_after);
    send_meta_record(instance.multipass);
    // A block whose size is not exactly that of `UserInfoBlock` yields nothing, and no record is
    // sent.
    if (const auto user_info = user_info_block(picture.user_info))
        send_record(stream, TREL_RECORD_USER_INFO, *user_info);
}

void report_timing(trelVideoInstance& instance, const CodedPictureRecord& unit) {
    TimingRecord timing;
    // Reads the previous unit's stamps, so `last_stamps` may be replaced only afterwards. An
    // end-of-sequence unit repeats those stamps.
    update_timestamps(timing, *instance.settings, unit, instance.last_stamps);
    instance.last_stamps = DeliveredStamps{timing.decoding_stamp, timing.presentation_stamp};
    send_record(*instance.stream, TREL_RECORD_TIMING, timing);
    instance.trace(TREL_TRACE_TIMING, "H.264/AVC: DTS = %d (%d), PTS = %d (%d)", milliseconds(timing.decoding_stamp),
                   unit.coding_ordinal, milliseconds(timing.presentation_stamp), unit.display_ordinal);
}

}  // namespace

int CStdVideoCallback::output_picture(const CodedPictureRecord& record) {
    // Empty data also stops encoding, but unlike a refused write it does not set `aborted`.
    if (instance_.aborted || record.data.empty()) return kStopEncoding;
    simd_state_reset();
    if (!record.end_of_sequence) announce_picture(instance_, record);
    if (!write_to_output_stream(*instance_.stream, record.data)) {
        // Set before returning, so that later calls stop at the first test without touching the
        // stream.
        instance_.aborted = true;
        instance_.host.err_printf("H.264/AVC Error: Unable to transfer data to the output stream.");
        return kStopEncoding;
    }
    // An end-of-sequence unit holds no picture, so it gets no picture or statistics records, but
    // its bytes still need a timing record.
    if (!record.end_of_sequence) report_picture(instance_, record);
    report_timing(instance_, record);
    return kDelivered;
}

void CStdVideoCallback::coding_failed() {
    instance_.aborted = true;
}

void CStdVideoCallback::preview_picture(const PreviewRecord& record) {
    if (!record.descriptor) return;
    simd_state_reset();
    PreviewDescriptor& descriptor = *record.descriptor;
    // A refusal clears the first plane pointer as well as the ready flag, while a picture that is
    // merely not valid leaves the planes alone.
    if (const char* const refusal = preview_refusal(descriptor, record)) {
        print_fourcc(instance_.host.wrn_printf, refusal, descriptor.fourcc);
        descriptor.planes[0] = nullptr;
        descriptor.flags &= ~TREL_PREVIEW_READY;
    } else if (record.valid) {
        // The ready flag is raised only after the copy, so it stands for a filled picture.
        copy_preview_picture(descriptor, record);
        descriptor.flags |= TREL_PREVIEW_READY;
    } else {
        descriptor.flags &= ~TREL_PREVIEW_READY;
    }
}

}  // namespace trelvideo
