#pragma once

#include <array>
#include <vector>

#include "core/coding_picture.h"
#include "core/dpb_entry.h"
#include "core/encoder_params.h"

namespace trelvideo {

// The buffer's own marks among the flags of an entry.
inline constexpr PictureFlags kEntryUsedForReference = 0x80;
inline constexpr PictureFlags kEntryMeasured = 0x100;  // its statistics are those of the picture held

// The samples of one frame, and its three views.
struct FrameStore {
    PaddedPlane luma;
    ChromaPair<PaddedPlane> chroma;
    PaddedPlane weighted_luma;
    ChromaPair<PaddedPlane> weighted_chroma;
    DpbEntry frame_entry;
    DpbEntry top_entry;
    DpbEntry bottom_entry;
};

// The reference pictures as a decoder holds them under the sliding window (H.264 8.2.5.3), and one store more for the
// picture in coding. Only the picture thread calls: begin, prepare, and after coding end.
struct Dpb {
    // The parameters must outlive the buffer.
    explicit Dpb(const EncoderParams& encoder_params);

    const EncoderParams& params;
    std::vector<FrameStore> stores;       // never resized: entries point at each other
    FrameStore* current_store = nullptr;  // of the picture begun last
};

// The entry into which a picture with these flags is reconstructed. An IDR picture empties the buffer first.
DpbEntry& dpb_begin_picture(Dpb& dpb, PictureFlags flags);

// Gives the picture its reference lists and weights, and the entry the picture's identity.
void dpb_prepare_picture(Dpb& dpb, DpbEntry& entry, CodingPicture& picture);

// Makes a finished reference picture available to later ones; does nothing for other pictures.
void dpb_end_picture(Dpb& dpb, DpbEntry& entry);

}  // namespace trelvideo
