#pragma once

#include <cstdint>
#include <span>

#include "core/picture_type.h"
#include "core/plane.h"
#include "trelvideo/records.h"

namespace trelvideo {

// The times of a picture that its group decodes later than the picture of a record, as that record gives its own.
struct LaterPicture {
    std::int64_t presentation_time = 0;
    std::int64_t time_offset = 0;
    int display_ordinal = 0;
    std::span<const std::uint8_t> user_info;
};

// One access unit. For the end-of-sequence unit only `data` is new; the rest describes the last picture.
struct CodedPictureRecord {
    std::span<const std::uint8_t> data;
    std::span<const std::uint8_t> user_info;  // as it came with the frame; may be empty
    bool end_of_sequence = false;
    PictureType type = PictureType::I;
    TypeHint hint = TypeHint::None;
    int display_ordinal = 0;  // in fields
    int coding_ordinal = 0;
    int duration = 0;  // this and the times in field periods
    std::int64_t presentation_time = 0;
    std::int64_t decode_time = 0;
    std::int64_t time_offset = 0;         // that both times include: the host's gaps and the stream's first number
    std::span<const LaterPicture> later;  // the rest of its group, in coding order
    int pic_struct = kPicStructFrame;
    bool idr = false;
    bool has_sps = false;
    bool has_pps = false;
};

// A reconstructed frame in planar 4:2:0, for the host's preview. The samples are the engine's and last for the call.
struct PreviewRecord {
    PreviewDescriptor* descriptor = nullptr;  // null when the frame asked for no preview
    bool valid = false;                       // false after a first field, whose frame is not complete
    const std::uint8_t* luma = nullptr;
    ChromaPair<const std::uint8_t*> chroma{};  // each covers half the size, rounded up; grey in a monochrome stream
    int width = 0;
    int height = 0;
    Stride stride = 0;  // of luma; that of chroma is half of it
};

inline constexpr int kDelivered = 0;
inline constexpr int kStopEncoding = 1;

// How the engine hands its results on. Only the picture thread calls, one call at a time and with no lock held.
class IVideoCallback {
public:
    virtual ~IVideoCallback() = default;

    // kDelivered, or kStopEncoding when the unit is lost.
    virtual int output_picture(const CodedPictureRecord& record) = 0;
    virtual void preview_picture(const PreviewRecord& record) = 0;
    // Once, when a picture could not be coded or delivered; nothing more is coded in the session.
    virtual void coding_failed() = 0;
};

}  // namespace trelvideo
