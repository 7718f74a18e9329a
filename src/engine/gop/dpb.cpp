/*
 * Keeps the reconstructed pictures that later ones predict from. Each store has one set of samples
 * seen through three entries, and the mark on the entry coded first tells whether the store is
 * taken. A picture gets a free store at begin, its identity, lists and weights at prepare, and at
 * end, if it is a reference, is marked, may push out the oldest one and has its borders padded.
 * Begin relies on the last end having left a store free.
 */
#include "engine/gop/dpb.h"

#include <algorithm>

#include "engine/gop/reference_lists.h"
#include "engine/gop/weighted_prediction.h"
#include "engine/input/plane_operations.h"

namespace trelvideo {
namespace {

std::array<DpbEntry*, 3> entries_of(FrameStore& store) {
    return {&store.frame_entry, &store.top_entry, &store.bottom_entry};
}

void allocate_planes(FrameStore& store, const EncoderParams& params) {
    store.luma = PaddedPlane(params.luma_geometry);
    for (PaddedPlane& plane : store.chroma) plane = PaddedPlane(params.chroma_geometry);
    if (!params.pps.weighted_pred_flag) return;
    store.weighted_luma = PaddedPlane(params.luma_geometry);
    for (PaddedPlane& plane : store.weighted_chroma) plane = PaddedPlane(params.chroma_geometry);
}

// `structure` is kPictureFrame, kPictureTopField or kPictureBottomField.
void build_entry(DpbEntry& entry, FrameStore& store, const EncoderParams& params, PictureFlags structure) {
    // The bottom field starts one row below the top one in the same samples. A plane that was not
    // allocated has a null origin, which must stay null.
    const auto origin = [&](const PaddedPlane& plane, const PlaneGeometry& geometry) {
        return plane.origin() && structure == kPictureBottomField ? plane.origin() + geometry.stride : plane.origin();
    };
    entry.flags = structure;
    entry.frame_entry = &store.frame_entry;
    entry.luma = origin(store.luma, params.luma_geometry);
    entry.weighted_luma = origin(store.weighted_luma, params.luma_geometry);
    for (const int plane : {kCb, kCr}) {
        entry.chroma[plane] = origin(store.chroma[plane], params.chroma_geometry);
        entry.weighted_chroma[plane] = origin(store.weighted_chroma[plane], params.chroma_geometry);
    }
    // Motion is kept for the entries that pictures are coded into: the frame entry when
    // field_pictures is false, the two field entries when it is true.
    const bool holds_pictures = (structure != kPictureFrame) == params.sps.field_pictures;
    if (holds_pictures) entry.motion.resize(params.picture_mb_count());
}

// The entry that stands for the store in the sliding window: the frame, or the field that is coded first.
DpbEntry& first_entry(const Dpb& dpb, FrameStore& store) {
    if (!dpb.params.sps.field_pictures) return store.frame_entry;
    return dpb.params.settings.TopFieldFirst ? store.top_entry : store.bottom_entry;
}

bool is_in_use(const Dpb& dpb, FrameStore& store) {
    return (first_entry(dpb, store).flags & kEntryUsedForReference) != 0;
}

void unmark(FrameStore& store) {
    for (DpbEntry* entry : entries_of(store)) entry->flags &= ~kEntryUsedForReference;
}

void dpb_flush(Dpb& dpb) {
    for (FrameStore& store : dpb.stores) unmark(store);
}

// The sliding window always leaves a store free. A second field joins the first.
DpbEntry& dpb_find_entry(Dpb& dpb, PictureFlags flags) {
    if (flags & (kPictureFrame | kPictureFirstField)) {
        const auto is_free = [&](FrameStore& store) { return !is_in_use(dpb, store); };
        dpb.current_store = &*std::find_if(dpb.stores.begin(), dpb.stores.end(), is_free);
    }
    if (flags & kPictureFrame) return dpb.current_store->frame_entry;
    return flags & kPictureTopField ? dpb.current_store->top_entry : dpb.current_store->bottom_entry;
}

// With every store in use there is one frame too many, and the one coded first goes.
void dpb_sliding_window(Dpb& dpb) {
    // With num_ref_frames = 2 there are three stores; marking the third reference fills them, and
    // the lowest frame_num goes. At the end of a second field a store is already free, so the loop
    // returns early. Plain comparison works because frame_num grows until an IDR picture, which
    // empties the buffer.
    FrameStore* oldest = &dpb.stores.front();
    for (FrameStore& store : dpb.stores) {
        if (!is_in_use(dpb, store)) return;
        if (first_entry(dpb, store).frame_num < first_entry(dpb, *oldest).frame_num) oldest = &store;
    }
    unmark(*oldest);
}

template <class Picture>
void copy_identity(DpbEntry& entry, const Picture& picture) {
    entry.type = picture.type;
    entry.poc = picture.poc;
    entry.frame_num = picture.frame_num;
}

void dpb_copy_frame_to_fields(FrameStore& store) {
    copy_identity(store.top_entry, store.frame_entry);
    copy_identity(store.bottom_entry, store.frame_entry);
}

void dpb_pad_entry(const EncoderParams& params, DpbEntry& entry) {
    const bool field = params.sps.field_pictures;
    plane_pad_borders(entry.luma, plane_rows(params.luma_geometry, field));
    if (!params.sps.has_chroma()) return;
    for (std::uint8_t* origin : entry.chroma) plane_pad_borders(origin, plane_rows(params.chroma_geometry, field));
}

}  // namespace

// Planes come before entries, which take their origins. Entries are built in the stores' final
// places, as each keeps the address of its store's frame_entry.
Dpb::Dpb(const EncoderParams& encoder_params) : params(encoder_params), stores(params.sps.num_ref_frames + 1) {
    for (FrameStore& store : stores) {
        allocate_planes(store, params);
        build_entry(store.frame_entry, store, params, kPictureFrame);
        build_entry(store.top_entry, store, params, kPictureTopField);
        build_entry(store.bottom_entry, store, params, kPictureBottomField);
    }
}

DpbEntry& dpb_begin_picture(Dpb& dpb, PictureFlags flags) {
    // The second field of an IDR frame comes without this flag, so it does not throw away the
    // first.
    if (flags & kPictureIdr) dpb_flush(dpb);
    DpbEntry& entry = dpb_find_entry(dpb, flags);
    // This also wipes the marks left by the picture held before.
    entry.flags = flags;
    use_plain_planes(entry);
    return entry;
}

void dpb_prepare_picture(Dpb& dpb, DpbEntry& entry, CodingPicture& picture) {
    copy_identity(entry, picture);
    dpb_build_slice_lists(dpb, picture);
    choose_reference_weights(dpb.params, picture);
}

void dpb_end_picture(Dpb& dpb, DpbEntry& entry) {
    if (!(entry.flags & kPictureReference) || dpb.params.sps.num_ref_frames == 0) return;
    // Marked before the window runs: otherwise the window would see this store as free, return,
    // and leave none for the next picture.
    entry.flags |= kEntryUsedForReference;
    if (dpb.params.sps.mb_adaptive_frame_field_flag) dpb_copy_frame_to_fields(*dpb.current_store);
    dpb_sliding_window(dpb);
    dpb_pad_entry(dpb.params, entry);
}

}  // namespace trelvideo
