#pragma once

#include "core/encoder_settings.h"
#include "core/picture_type.h"
#include "engine/encoder_statistics.h"
#include "trelvideo/records.h"

// The side information that goes with the coded bytes. Whatever is reserved is zero.
namespace trelvideo {

// TREL_CODING_I, P or B.
int coding_type_of(PictureType type);

SequenceInfoRecord sequence_info_record(const EncoderSettings& settings);
GopInfoRecord gop_info_record(const EncoderSettings& settings, bool idr);
PictureInfoRecord picture_info_record(PictureType type, int pic_struct);
EncodingStatsRecord encoding_stats_record(const EncoderStatistics& statistics);
BufferStatsRecord buffer_stats_record(const EncoderSettings& settings, const EncoderStatistics& statistics);

}  // namespace trelvideo
