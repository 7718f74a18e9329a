#pragma once

#include <cstdint>

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Inter prediction as a decoder forms it (H.264 8.4.2.2 and 8.4.2.3). Vectors count quarter samples, and a partition's
// prediction goes to its own place in a buffer for the whole macroblock.

// The explicit weights of a reference.
inline const PredWeight& reference_weight(const MbEncoder& mb, int list, int ref) {
    return mb.slice->header->weights[list][ref >> (mb.mbaff && mb.field_mb)];
}

// A partition's first sample in a luma plane, moved by whole samples.
inline const std::uint8_t* luma_block_in(const MbEncoder& mb, const std::uint8_t* plane, const PartitionBlock& block,
                                         int dx, int dy) {
    const MbPosition& position = mb.position;
    return plane + (position.luma_y_field + block.y() + dy) * position.luma_stride + position.luma_x + block.x() + dx;
}

// Predicts a partition's luma from one list, with its weights.
void mc_luma_block(const MbEncoder& mb, LumaBlock& dst, const Motion& motion, int list, const PartitionBlock& block);

// Predicts the whole macroblock into `pred.luma`; overwrites the first of `pred.by_direction`.
void mc_luma_mb(MbEncoder& mb, const MotionCandidate& candidate);

// Costs make do with the planes that the search uses, whose offsets were added before the interpolation.
enum class ChromaUse { Prediction, Cost };

// Predicts a partition in one chroma plane from one list.
void mc_chroma_block(const MbEncoder& mb, ChromaBlock& dst, const Motion& motion, int list, int plane,
                     const PartitionBlock& block, ChromaUse use);

// Predicts a partition in both chroma planes from the lists that it uses. The result lies in `pred.chroma`.
const ChromaPair<ChromaBlock>& mc_chroma_partition(MbEncoder& mb, const PerList<Motion>& motion,
                                                   const PartitionBlock& block, ChromaUse use);

// The same for the whole macroblock.
const ChromaPair<ChromaBlock>& mc_chroma_mb(MbEncoder& mb, const MotionCandidate& candidate, ChromaUse use);

// Whether the chroma of a cost is the prediction too, which holds unless a reference of the candidate weights chroma.
bool chroma_cost_predicts(const MbEncoder& mb, const MotionCandidate& candidate);

// The SAD or SATD of a partition's prediction in one chroma plane.
inline int chroma_distortion(const MbEncoder& mb, const ChromaBlock& prediction, int plane,
                             const PartitionBlock& block) {
    const int offset = block.chroma_offset();
    return (*mb.distortion_kernels)[block.chroma_kernels()].strided(
        &mb.source.chroma[plane][offset], &prediction[offset], kMbChromaSize, kMbChromaSize, block.chroma_height());
}

inline int chroma_distortion(const MbEncoder& mb, const ChromaPair<ChromaBlock>& prediction,
                             const PartitionBlock& block) {
    return chroma_distortion(mb, prediction[kCb], kCb, block) + chroma_distortion(mb, prediction[kCr], kCr, block);
}

}  // namespace trelvideo
