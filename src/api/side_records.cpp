/*
 * Builds the fixed-layout records that accompany coded pictures, from the engine's settings, its
 * statistics and the picture's type. The functions keep no state and send nothing: each fills a
 * zeroed record and returns it by value, leaving delivery to the caller.
 */
#include "api/side_records.h"

#include <algorithm>

#include "api/settings/frame_rate.h"

namespace trelvideo {
namespace {

// Film rates are reported as the rate at which pulldown shows them.
int displayed_frame_rate_code(const EncoderSettings& settings) {
    // The cast keeps the fraction: 24000 / 1001 gives 23.976, where integer division would give 23
    // and lose the film rate.
    const int code = frame_rate_code(static_cast<double>(settings.TimeScale) / settings.NumUnitsInTick);
    if (code != TREL_FPS_23_976 && code != TREL_FPS_24) return code;
    // The 23 and 32 patterns show four film frames in the time of five, so 24 becomes 30. The
    // frame patterns show two film frames as five, so 24 becomes 60. The 23.976 rates scale alike.
    switch (settings.PulldownMode) {
        case kPulldown23:
        case kPulldown32: return code == TREL_FPS_24 ? TREL_FPS_30 : TREL_FPS_29_97;
        case kPulldownFrames23:
        case kPulldownFrames32: return code == TREL_FPS_24 ? TREL_FPS_60 : TREL_FPS_59_94;
        default: return code;
    }
}

PsnrRecord psnr_record(const PlaneMeasures& psnr) {
    return {psnr.y, psnr.cb, psnr.cr, psnr.all};
}

}  // namespace

int coding_type_of(PictureType type) {
    if (is_b_picture(type)) return TREL_CODING_B;
    return type == PictureType::I ? TREL_CODING_I : TREL_CODING_P;
}

SequenceInfoRecord sequence_info_record(const EncoderSettings& settings) {
    SequenceInfoRecord record{};
    record.frame_rate_code = displayed_frame_rate_code(settings);
    record.bit_rate = settings.AvgBitrate;
    record.max_bit_rate = settings.HssRate;
    record.pulldown_mode = settings.PulldownMode;
    // CpbSize is in bits; `buffer_stats_record` passes the same value on undivided.
    record.buffer_bytes = settings.CpbSize / 8;
    return record;
}

GopInfoRecord gop_info_record(const EncoderSettings& settings, bool idr) {
    GopInfoRecord record{};
    record.flags = TREL_GOP_FLAGS;
    record.intra_period = settings.MaxIntraPeriod;
    // Two B frames between anchors put the anchors 3 apart; with none the distance is 1.
    record.anchor_distance = settings.BFramesCount + 1;
    record.idr_period = settings.IDRPeriod;
    record.idr = idr ? TREL_GOP_IDR : 0;
    return record;
}

PictureInfoRecord picture_info_record(PictureType type, int pic_struct) {
    PictureInfoRecord record{};
    record.coding_type = coding_type_of(type);
    // Relies on the numeric order of pic_struct, where the values from top-bottom-top upwards
    // repeat a field or a whole frame.
    record.repeated = pic_struct >= kPicStructTopBottomTop;
    return record;
}

EncodingStatsRecord encoding_stats_record(const EncoderStatistics& statistics) {
    EncodingStatsRecord record{};
    record.frames_in = statistics.frames_in;
    record.frames_coded = statistics.frames_coded;
    record.elapsed_ms = statistics.elapsed_ms;
    record.kilobits = statistics.kilobits;
    record.kbit_per_second = statistics.kbit_per_second;
    // The floor of 1 ms avoids dividing by zero before the clock has moved. 50 frames in 2000 ms
    // give 25.0.
    record.frames_per_second = statistics.frames_coded * 1000.0 / std::max<std::uint32_t>(statistics.elapsed_ms, 1);
    record.picture_psnr = psnr_record(statistics.psnr);
    record.overall_psnr = psnr_record(statistics.overall_psnr);
    record.min_qp = statistics.min_qp;
    record.max_qp = statistics.max_qp;
    record.average_qp = statistics.average_qp;
    return record;
}

BufferStatsRecord buffer_stats_record(const EncoderSettings& settings, const EncoderStatistics& statistics) {
    BufferStatsRecord record{};
    record.fullness_before = statistics.cpb_before;
    record.fullness_after = statistics.cpb_after;
    record.cpb_removal_delay = statistics.cpb_removal_delay;
    record.fullness_units = settings.CpbFullnessUnits;
    record.buffer_bits = settings.CpbSize;
    return record;
}

}  // namespace trelvideo
