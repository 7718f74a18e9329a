#include "engine/gop/reference_lists.h"

#include <algorithm>
#include <cstdlib>

namespace trelvideo {
namespace {

// A list in the making.
struct EntryList {
    RefList entries{};
    int count = 0;

    void push(DpbEntry* entry) { entries[count++] = entry; }
};

enum class Side { Earlier, Later };

// Which of a store's three entries is meant.
using View = DpbEntry FrameStore::*;

// The references on one side of the picture in output order, nearest first.
EntryList collect(Dpb& dpb, View view, int poc, Side side) {
    EntryList list;
    for (FrameStore& store : dpb.stores) {
        DpbEntry& entry = store.*view;
        if (!(entry.flags & kEntryUsedForReference) || (entry.poc > poc) != (side == Side::Later)) continue;

        const auto nearer = [poc](const DpbEntry* a, const DpbEntry* b) {
            return std::abs(a->poc - poc) < std::abs(b->poc - poc);
        };
        list.push(&entry);
        const auto last = list.entries.begin() + list.count - 1;
        std::rotate(std::upper_bound(list.entries.begin(), last, &entry, nearer), last, last + 1);
    }
    return list;
}

// Fields alternate in parity, starting with the picture's own, for as long as both last (H.264 8.2.4.2.5).
void append_side(EntryList& list, Dpb& dpb, const CodingPicture& picture, Side side) {
    EntryList same;
    EntryList opposite;
    if (picture.is_field()) {
        same = collect(dpb, &FrameStore::top_entry, picture.poc, side);
        opposite = collect(dpb, &FrameStore::bottom_entry, picture.poc, side);
        if (picture.is_bottom_field()) std::swap(same, opposite);
    } else {
        same = collect(dpb, &FrameStore::frame_entry, picture.poc, side);
    }
    for (int i = 0; i < std::max(same.count, opposite.count); ++i) {
        if (i < same.count) list.push(same.entries[i]);
        if (i < opposite.count) list.push(opposite.entries[i]);
    }
}

PerList<EntryList> dpb_build_initial_lists(Dpb& dpb, const CodingPicture& picture) {
    PerList<EntryList> lists;
    if (picture.type != PictureType::I) append_side(lists[0], dpb, picture, Side::Earlier);
    if (is_b_picture(picture.type)) {
        append_side(lists[1], dpb, picture, Side::Later);
        append_side(lists[1], dpb, picture, Side::Earlier);
    }
    return lists;
}

// The deblocking filter asks whether two blocks predict from the same picture (H.264 8.7.2.1). ffmpeg answers that
// rightly for the first 16 entries of a field picture's list only and confuses the later ones with others, so that its
// pictures would drift from ours. A field picture therefore takes 16 references at most: the fields of 8 frames.
constexpr int kMaxFieldReferences = 16;

// "MaxRefIdxL0Minus1" and "MaxRefIdxL1Minus1" bind field pictures only.
int max_active_references(const EncoderSettings& settings, const CodingPicture& picture, int list) {
    const int max_index = list == 0 ? settings.MaxRefIdxL0Minus1 : settings.MaxRefIdxL1Minus1;
    if (picture.is_field() && max_index >= 0) return std::min(max_index + 1, kMaxFieldReferences);
    if (is_b_picture(picture.type) && settings.ConstrainedME) return picture.is_field() ? 2 : 1;
    return picture.is_field() ? kMaxFieldReferences : kMaxReferences;
}

FrameStore& store_of(Dpb& dpb, const DpbEntry* frame_entry) {
    const auto holds_it = [&](const FrameStore& store) { return &store.frame_entry == frame_entry; };
    return *std::find_if(dpb.stores.begin(), dpb.stores.end(), holds_it);
}

// Field macroblocks see each frame as two fields, that of their own parity first (H.264 8.4.2.1).
void split_into_field_lists(Dpb& dpb, CodingPicture& picture, int list) {
    const int frames = picture.ref_count[kFrameRefs][list];
    RefList& top_first = picture.ref_list[kFieldRefs][list];
    RefList& bottom_first = picture.ref_list[kBottomFieldRefs][list];
    for (int i = 0; i < frames; ++i) {
        FrameStore& store = store_of(dpb, picture.ref_list[kFrameRefs][list][i]);
        top_first[2 * i] = bottom_first[2 * i + 1] = &store.top_entry;
        top_first[2 * i + 1] = bottom_first[2 * i] = &store.bottom_entry;
    }
    picture.ref_count[kFieldRefs][list] = picture.ref_count[kBottomFieldRefs][list] = 2 * frames;
}

// Whether list 1 ends with the whole of list 0, the same frames or fields in the same order. It does unless a limit on
// the active references leaves part of list 0 out of list 1, as "ConstrainedME" does and the cap on fields may.
bool list1_repeats_list0(const PerList<RefList>& lists, const PerList<int>& counts) {
    const int later = counts[1] - counts[0];
    return later >= 0 && std::equal(lists[0].begin(), lists[0].begin() + counts[0], lists[1].begin() + later);
}

}  // namespace

void dpb_build_slice_lists(Dpb& dpb, CodingPicture& picture) {
    const PerList<EntryList> initial = dpb_build_initial_lists(dpb, picture);
    const RefStructure structure = picture.own_structure();
    picture.ref_count = {};
    for (const int list : {0, 1}) {
        picture.ref_list[structure][list] = initial[list].entries;
        picture.ref_count[structure][list] =
            std::min(initial[list].count, max_active_references(dpb.params.settings, picture, list));
        if (dpb.params.sps.mb_adaptive_frame_field_flag) split_into_field_lists(dpb, picture, list);
    }
    for (int kind = 0; kind < kRefStructureCount; ++kind) {
        picture.list1_repeats_list0[kind] = list1_repeats_list0(picture.ref_list[kind], picture.ref_count[kind]);
    }
}

}  // namespace trelvideo
