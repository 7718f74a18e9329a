#pragma once

#include <cstdint>

namespace trelvideo {

// The values of these types and flags are stored in the multipass statistics.

enum class PictureType { I, P, B, ReferenceB };
inline constexpr int kPictureTypeCount = 4;

constexpr bool is_b_picture(PictureType type) {
    return type == PictureType::B || type == PictureType::ReferenceB;
}

// slice_type of H.264 Table 7-6.
enum class SliceType { P, B, I };

constexpr SliceType slice_type_of(PictureType type) {
    if (type == PictureType::I) return SliceType::I;
    return type == PictureType::P ? SliceType::P : SliceType::B;
}

// What the host or the look-ahead found out about a frame.
enum class TypeHint {
    None,
    SceneCut,
    Fade,            // the weighted previous frame predicts it better than the plain one
    WeakPrediction,  // intra coding costs less than one and a half times inter coding
    Chapter,         // the host asks for an I picture
    BeforeSceneCut,  // a scene cut that another follows at once
};

// Flags of a CodingPicture and of a DpbEntry.
using PictureFlags = std::uint32_t;
inline constexpr PictureFlags kPictureFrame = 0x01;
inline constexpr PictureFlags kPictureTopField = 0x02;
inline constexpr PictureFlags kPictureBottomField = 0x04;
inline constexpr PictureFlags kPictureReference = 0x08;
inline constexpr PictureFlags kPictureIdr = 0x10;
inline constexpr PictureFlags kPictureFirstField = 0x20;  // the first in time of a pair

// pic_struct of H.264 Table D-1.
enum PicStruct : int {
    kPicStructFrame,
    kPicStructTopField,
    kPicStructBottomField,
    kPicStructTopBottom,
    kPicStructBottomTop,
    kPicStructTopBottomTop,
    kPicStructBottomTopBottom,
    kPicStructFrameDoubling,
    kPicStructFrameTripling,
    kPicStructCount,
};

// How long a picture of this pic_struct is shown.
constexpr int field_periods(int pic_struct) {
    constexpr int kPeriods[kPicStructCount] = {2, 1, 1, 2, 2, 3, 3, 4, 6};
    return kPeriods[pic_struct];
}

constexpr bool is_single_field(int pic_struct) {
    return pic_struct == kPicStructTopField || pic_struct == kPicStructBottomField;
}

}  // namespace trelvideo
