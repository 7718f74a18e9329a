#pragma once

#include <cstdint>
#include <vector>

#include "core/encoder_params.h"
#include "core/picture_type.h"
#include "platform/file.h"

namespace trelvideo {

// What a pass notes about one coded picture. The statistics are "AVCS", a 16-bit version and a 16-bit record size,
// followed by these records in coding order, exactly as they lie in memory: little-endian 32-bit words.
struct MultipassStatsRecord {
    PictureType type = PictureType::I;
    TypeHint type_hint = TypeHint::None;
    std::int32_t pic_struct = 0;
    PictureFlags flags = 0;
    std::int32_t qp = 0;              // as chosen; after coding, the macroblocks' average
    std::int32_t display_number = 0;  // counts fields when fields are coded
    std::int32_t presentation_time = 0;
    std::int32_t duration = 0;
    std::int32_t cpb_removal_delay = 0;
    std::int32_t next_removal_delay = 0;
    std::int32_t residual_bits = 0;
    std::int32_t header_bits = 0;  // of the macroblocks
    std::int32_t other_bits = 0;
    std::int32_t intra_mbs = 0;
    std::int32_t inter_coded_mbs = 0;
    std::int32_t inter_uncoded_mbs = 0;
    std::int32_t detail = 0;

    bool is_field() const { return (flags & kPictureFrame) == 0; }
    bool operator==(const MultipassStatsRecord&) const = default;
};
static_assert(sizeof(MultipassStatsRecord) == 68);

// What a second pass finds of the first, in the host's buffer or else in "StatFile".
struct FirstPassStatistics {
    std::vector<MultipassStatsRecord> records;  // of the range asked for; none when anything in it cannot be right
    bool partial = false;                       // statistics were found, and the settings ask for a range of them
};

FirstPassStatistics rc_stats_read(const EncoderParams& params);

// Sends records to "StatFile" and to the host's per-picture buffer, whichever the settings name.
struct StatsWriter {
    explicit StatsWriter(const EncoderSettings& encoder_settings);

    const EncoderSettings& settings;
    bool writing;  // once off, off for good
    File file;
};

// The record with display number 0 starts the statistics. Reports a size of 0 to the host while writing is off.
void rc_stats_write(StatsWriter& writer, const MultipassStatsRecord& record);

}  // namespace trelvideo
