/*
 * Builds the inter prediction of a macroblock by interpolating reference planes at the candidate's
 * vectors. The whole-macroblock functions split the candidate into blocks of uniform motion and
 * predict them one after another. For a block, the first list in use goes straight into the result
 * buffer; if both lists are in use, list 1 goes to a second buffer and is then averaged in.
 * Explicit weights are applied to each list's samples before that average. The buffers in
 * `mb.pred` are shared, so a result lasts only until the next call that writes them.
 */
#include "macroblock/motion/motion_compensation.h"

#include <algorithm>
#include <cstring>

namespace trelvideo {
namespace {

constexpr int kLumaKernelWidth = 8;
constexpr std::array<int, 4> kFractionClass = {0, 1, 2, 1};  // three quarters mirror one quarter
constexpr int kThreeQuarters = 3;

// The chroma samples of a bottom field lie this many eighths of a line below those of a top field (H.264 Table 8-9).
constexpr int kBottomFieldChromaShift = 2;

// A private copy of the samples from which one chroma block is interpolated.
constexpr int kPatchStride = 16;
using ChromaPatch = std::array<std::uint8_t, (kMbChromaSize + 2) * kPatchStride>;

// The blocks over which the motion is uniform. A list that is not used has zero vectors.
std::span<const PartitionBlock> uniform_blocks(const MotionCandidate& candidate) {
    const auto is_uniform = [](const PerQuarter<Motion>& motion) {
        return motion[0] == motion[1] && motion[0] == motion[2] && motion[0] == motion[3];
    };
    // Four equal quarters are predicted as one 16x16 block whatever partition the candidate
    // declares, which takes fewer kernel calls.
    if (is_uniform(candidate.motion[0]) && is_uniform(candidate.motion[1])) return partition_blocks(Partition::P16x16);
    // Quarters that differ under P16x16 can only come from direct motion, so they are predicted as
    // four 8x8 blocks.
    const bool is_direct = candidate.partition == Partition::P16x16;
    return partition_blocks(is_direct ? Partition::P8x8 : candidate.partition);
}

PerList<Motion> motion_of(const MotionCandidate& candidate, const PartitionBlock& block) {
    return {candidate.motion[0][block.first_quarter()], candidate.motion[1][block.first_quarter()]};
}

void interpolate_chroma(const MbEncoder& mb, std::uint8_t* dst, const std::uint8_t* plane, int x, int y,
                        const PartitionBlock& block) {
    const ChromaInterpolator interpolate = mb.kernel_table->mc_chroma[block.w8 == 2 ? kChromaWidth8 : kChromaWidth4];
    const Stride stride = mb.position.chroma_stride;
    const int height = block.chroma_height();
    const int first_line = y >> 3;
    // Counts the lines of one field, half of the frame's: a chroma height of 544 gives 271.
    const int last_field_line = mb.params.chroma_geometry.height / 2 - 1;
    const std::uint8_t* column = plane + (x >> 3);
    // The kernel blends neighbouring lines, so it reads one line more than it writes, up to
    // first_line + height.
    if (!mb.mbaff || !mb.field_mb || (first_line >= 0 && first_line + height <= last_field_line)) {
        return interpolate(dst, column + first_line * stride, height, stride, x & 7, y & 7);
    }
    // An MBAFF reference is padded as a frame, but a field must repeat its own first and last line.
    ChromaPatch patch{};
    for (int line = 0; line <= height; ++line) {
        const std::uint8_t* samples = column + std::clamp(first_line + line, 0, last_field_line) * stride;
        std::memcpy(&patch[line * kPatchStride], samples, kMbChromaSize + 1);
    }
    interpolate(dst, patch.data(), height, kPatchStride, x & 7, y & 7);
}

}  // namespace

void mc_luma_block(const MbEncoder& mb, LumaBlock& dst, const Motion& motion, int list, const PartitionBlock& block) {
    const MotionVector mv = motion.mv;
    // The shift rounds down and the mask below stays positive, so negative vectors work too: -5
    // becomes -2 whole samples plus a fraction of 3.
    const std::uint8_t* src = luma_block_in(mb, mb.reference(list, motion.ref).luma, block, mv.x >> 2, mv.y >> 2);
    std::uint8_t* prediction = &dst[block.luma_offset()];
    const int x_fraction = mv.x & 3;
    const int y_fraction = mv.y & 3;
    // The kernels are ordered by vertical class, then horizontal. For fractions x = 3 and y = 2
    // the classes are 1 and 2, giving kernel 3 * 2 + 1 = 7, and the flag for x tells it to mirror.
    const auto interpolate = mb.kernel_table->mc_luma8[3 * kFractionClass[y_fraction] + kFractionClass[x_fraction]];
    for (int x = 0; x < block.width(); x += kLumaKernelWidth) {
        interpolate(prediction + x, src + x, block.height(), mb.position.luma_stride, x_fraction == kThreeQuarters,
                    y_fraction == kThreeQuarters);
    }
    const PredWeight& weight = reference_weight(mb, list, motion.ref);
    if (!weight.luma_weight_flag) return;
    const SampleWeight sample_weight = luma_sample_weight(weight.luma_weight, weight.luma_offset);
    mb.kernel_table->weight_block[block.luma_kernels()](prediction, block.height(), kMbSize, sample_weight);
}

void mc_luma_mb(MbEncoder& mb, const MotionCandidate& candidate) {
    // Holds list 1 of a bi-predicted block, so a refined prediction left here by a search must be
    // used before this call.
    LumaBlock& second = mb.pred.by_direction.front();
    for (const PartitionBlock& block : uniform_blocks(candidate)) {
        const PerList<Motion> motion = motion_of(candidate, block);
        // At least one list must be in use: when list 0 is not, list 1 is taken without a check.
        const int first_list = motion[0].ref < 0 ? 1 : 0;
        mc_luma_block(mb, mb.pred.luma, motion[first_list], first_list, block);
        if (motion[0].ref < 0 || motion[1].ref < 0) continue;
        mc_luma_block(mb, second, motion[1], 1, block);
        std::uint8_t* first = &mb.pred.luma[block.luma_offset()];
        mb.kernel_table->copy_avg[block.luma_kernels()].average(first, first, &second[block.luma_offset()], kMbSize,
                                                                kMbSize, block.height());
    }
}

void mc_chroma_block(const MbEncoder& mb, ChromaBlock& dst, const Motion& motion, int list, int plane,
                     const PartitionBlock& block, ChromaUse use) {
    const DpbEntry& reference = mb.reference(list, motion.ref);
    const bool from_bottom_field = (reference.flags & kPictureBottomField) != 0;
    // The shift is 0 between fields of equal parity, +2 from a bottom field to a top reference and
    // -2 the other way round.
    const int field_shift = kBottomFieldChromaShift * (mb.position.bottom_field - from_bottom_field);
    // Positions are in eighths of a chroma sample: a luma sample is four of them and a
    // quarter-sample vector unit is one. Luma column 40 with a vector of -5 gives 155, which is
    // chroma column 19 and fraction 3.
    const int x = 4 * (mb.position.luma_x + block.x()) + motion.mv.x;
    const int y = 4 * (mb.position.luma_y_field + block.y()) + motion.mv.y + field_shift;
    std::uint8_t* prediction = &dst[block.chroma_offset()];
    // The offsets are already in these planes, so weighting after this point would apply them
    // twice.
    if (use == ChromaUse::Cost) return interpolate_chroma(mb, prediction, reference.ref_chroma[plane], x, y, block);

    interpolate_chroma(mb, prediction, reference.chroma[plane], x, y, block);
    const PredWeight& weight = reference_weight(mb, list, motion.ref);
    if (!weight.chroma_weight_flag) return;
    const SampleWeight sample_weight = chroma_sample_weight(weight.chroma_offset[plane]);
    mb.kernel_table->weight_block[block.chroma_kernels()](prediction, block.chroma_height(), kMbChromaSize,
                                                          sample_weight);
}

const ChromaPair<ChromaBlock>& mc_chroma_partition(MbEncoder& mb, const PerList<Motion>& motion,
                                                   const PartitionBlock& block, ChromaUse use) {
    auto& [result, second] = mb.pred.chroma;
    const int first_list = motion[0].ref < 0 ? 1 : 0;
    for (const int plane : {kCb, kCr}) {
        mc_chroma_block(mb, result[plane], motion[first_list], first_list, plane, block, use);
        if (motion[0].ref < 0 || motion[1].ref < 0) continue;
        mc_chroma_block(mb, second[plane], motion[1], 1, plane, block, use);
        // The average is formed in place, so the list 0 samples are gone afterwards.
        std::uint8_t* first = &result[plane][block.chroma_offset()];
        mb.kernel_table->copy_avg[block.chroma_kernels()].average(first, first, &second[plane][block.chroma_offset()],
                                                                  kMbChromaSize, kMbChromaSize, block.chroma_height());
    }
    return result;
}

const ChromaPair<ChromaBlock>& mc_chroma_mb(MbEncoder& mb, const MotionCandidate& candidate, ChromaUse use) {
    for (const PartitionBlock& block : uniform_blocks(candidate)) {
        // Each block fills its own place in the same buffer, so the returned reference can be
        // ignored here.
        mc_chroma_partition(mb, motion_of(candidate, block), block, use);
    }
    return mb.pred.chroma.front();
}

bool chroma_cost_predicts(const MbEncoder& mb, const MotionCandidate& candidate) {
    for (int list = 0; list < 2; ++list) {
        for (const Motion& motion : candidate.motion[list]) {
            if (motion.ref < 0) continue;
            const DpbEntry& reference = mb.reference(list, motion.ref);
            // Separate cost planes mean that the cost saw other samples than the prediction would.
            // The weight flag is tested as well, because only ChromaUse::Prediction applies the
            // weight after interpolation.
            const bool planes_differ = reference.ref_chroma[kCb] != reference.chroma[kCb] ||
                                       reference.ref_chroma[kCr] != reference.chroma[kCr];
            if (planes_differ || reference_weight(mb, list, motion.ref).chroma_weight_flag) return false;
        }
    }
    return true;
}

}  // namespace trelvideo
