#pragma once

#include <array>
#include <cstdint>

#include "core/dpb_entry.h"
#include "core/input_picture.h"
#include "core/mb_info.h"
#include "core/picture_type.h"
#include "core/pred_weight.h"

namespace trelvideo {

// Which of a picture's reference lists a macroblock uses.
enum RefStructure : int {
    kFrameRefs,        // frame macroblocks
    kFieldRefs,        // macroblocks of a field picture, and top field macroblocks under MBAFF
    kBottomFieldRefs,  // bottom field macroblocks under MBAFF
    kRefStructureCount,
};

using RefList = std::array<DpbEntry*, kMaxReferences>;

// Fullness of the coded picture buffer around a picture's removal, in "CpbFullnessUnits".
struct CpbState {
    int before = 0;
    int after = 0;
};

// A frame or field in coding order. The picture thread fills it; slice and row jobs only read it.
struct CodingPicture {
    // From the GOP queue
    PictureType type = PictureType::I;
    TypeHint type_hint = TypeHint::None;
    PictureFlags flags = 0;
    int poc = 0;
    int frame_num = 0;        // counted from the last IDR picture, never wrapped
    int idr_pic_id = 0;       // IDR pictures before this one
    int display_ordinal = 0;  // twice the frame's number, plus 1 for a second field
    int coding_ordinal = 0;
    LookaheadCosts costs;
    InputPicture* input = nullptr;
    const std::uint8_t* src_luma = nullptr;  // the input's origins; one row down for a bottom field
    ChromaPair<const std::uint8_t*> src_chroma{};

    // Timing, in field periods
    int pic_struct = kPicStructFrame;
    int duration = 0;
    int presentation_time = 0;
    int decode_time = 0;
    int cpb_removal_delay = 0;
    int next_removal_delay = 0;  // of the picture that follows in coding order
    int dpb_output_delay = 0;

    // From the decoded picture buffer
    std::array<PerList<RefList>, kRefStructureCount> ref_list{};
    std::array<PerList<int>, kRefStructureCount> ref_count{};
    std::array<bool, kRefStructureCount> list1_repeats_list0{};  // list 1 ends with the whole of list 0, in order
    bool weighted = false;  // some weight differs from the default; the flags of all list-0 weights are then set
    PredWeightTable weights;

    // From the picture coder
    MbInfo* mb_info = nullptr;
    int detail = 0;                     // 0 to 100
    int initial_cpb_removal_delay = 0;  // 90 kHz ticks; IDR pictures only
    bool sps_written = false;
    bool pps_written = false;
    CpbState cpb_state;
    int min_qp = 0;
    int max_qp = 0;
    double average_qp = 0;

    bool is_field() const { return (flags & kPictureFrame) == 0; }
    bool is_first_field() const { return (flags & kPictureFirstField) != 0; }
    bool is_second_field() const { return is_field() && !is_first_field(); }
    bool is_bottom_field() const { return (flags & kPictureBottomField) != 0; }
    bool is_reference() const { return (flags & kPictureReference) != 0; }
    bool is_idr() const { return (flags & kPictureIdr) != 0; }

    // The lists that its slice headers describe; those of MBAFF field macroblocks follow from them.
    RefStructure own_structure() const { return is_field() ? kFieldRefs : kFrameRefs; }
};

}  // namespace trelvideo
