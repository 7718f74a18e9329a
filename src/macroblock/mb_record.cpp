/*
 * Turns the chosen candidate into the macroblock's record and its share of the coefficient stream.
 * mb_record_store works out type, coded block pattern and motion, and resets the level counts.
 * mb_pack_residual then appends the levels and fills in those counts, relying on the pattern
 * already stored, so it must come second. Both read the current slots and mb_flags, so the
 * decision has to be finished before either runs.
 */
#include "macroblock/mb_record.h"

#include <algorithm>

#include "core/chroma_qp.h"
#include "macroblock/level_blocks.h"

namespace trelvideo {
namespace {

// H.264 numbers the intra types of P slices from 5. Here 0 stands for a P macroblock without
// partitions, which moves the P types up by one and the intra types to 6.
constexpr std::array<int, 3> kFirstIntraType = {6, 23, 0};  // by SliceType
constexpr int kPcmType = 25;
constexpr int kB8x8Type = 22;
constexpr std::uint8_t kPcmTotalCoeff = 16;

// H.264 Table 7-14 by the directions of the two partitions; each 8x16 type follows its 16x8 type.
constexpr std::array<std::array<int, 3>, 3> kB16x8Types = {{{4, 8, 12}, {10, 6, 14}, {16, 18, 20}}};

// H.264 Table 7-11.
int intra_type(int intra16x16_pred_mode, MbFlags flags, int cbp) {
    if (flags & kMbIntraNxN) return 0;
    if (flags & kMbPcm) return kPcmType;
    // The division drops the luma bits and leaves 0, 1 or 2 for chroma. Mode 2 with chroma 2 and
    // luma levels gives 1 + 2 + 8 + 12 = 23, which mb_type_code turns into 29 in a P slice.
    return 1 + intra16x16_pred_mode + 4 * (cbp / kCbpChromaDc) + (cbp & kCbpLuma ? 12 : 0);
}

int b_type(const MotionCandidate& candidate) {
    if (candidate.partition == Partition::P8x8) return kB8x8Type;
    const Direction first = direction_of(candidate.motion, 0);
    if (candidate.partition == Partition::P16x16) return 1 + first;
    // Quarters 0 and 3 lie in different partitions for both shapes, so they give the two
    // directions. Directions 0 and 1 make type 8 as 16x8 and 9 as 8x16.
    return kB16x8Types[first][direction_of(candidate.motion, 3)] + (candidate.partition == Partition::P8x16);
}

void store_motion(MbInfo& record, const MotionCandidate& candidate) {
    // The current slot may still hold motion from an earlier search, which an intra macroblock
    // must not pass on.
    record.motion = record.flags & kMbAnyIntra ? MbMotionField{} : candidate.motion;
    record.mvd = {};
    if ((record.flags & kMbPartitioned) == 0) return;
    for (int list = 0; list < 2; ++list) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const Motion& motion = candidate.motion[list][quarter];
            const MotionVector predicted = candidate.predicted[list][quarter];
            // A negative reference means that the list is unused here; its difference stays zero.
            if (motion.ref < 0) continue;
            record.mvd[list][quarter] = make_vector(motion.mv.x - predicted.x, motion.mv.y - predicted.y);
        }
    }
}

void reset_counts(MbInfo& record) {
    // CAVLC treats a PCM neighbour as having 16 levels in each block, so the counts are set
    // although no levels are coded.
    const std::uint8_t count = record.flags & kMbPcm ? kPcmTotalCoeff : 0;
    record.coded_bits = 0;
    record.total_coeff.fill(count);
    for (auto& counts : record.total_coeff_chroma) counts.fill(count);
    record.total_coeff_dc.fill(count);
}

// Appends a block to the stream, marks it with `coded_bits` if it has levels, and tells how many are not zero.
std::uint8_t emit_levels(MbEncoder& mb, Levels levels, std::uint32_t coded_bits) {
    // An empty span leaves no trace. A block that is present is written whole, zeros included, and
    // sets its bit: 3, 0, -1, 0 takes four entries and returns 2.
    if (levels.empty()) return 0;
    std::int16_t* out = mb.coeff_out;
    int nonzero = 0;
    for (const std::int16_t level : levels) {
        *out++ = level;
        nonzero += level != 0;
    }
    mb.coeff_out = out;
    mb.cur_mbinfo->coded_bits |= coded_bits;
    return static_cast<std::uint8_t>(nonzero);
}

void emit_samples(MbEncoder& mb, std::span<const std::uint8_t> samples) {
    // Each 8-bit sample takes a 16-bit entry of its own.
    mb.coeff_out = std::copy(samples.begin(), samples.end(), mb.coeff_out);
}

constexpr std::uint32_t coded_luma_8x8_bits(int col, int row) {
    // Bits 0, 1, 4 and 5, a 2x2 patch in lines of four. The product shifts it to the corner of the
    // 8x8 block: column 3, row 1 goes to column 2, row 0. One part with levels thus marks the
    // whole 8x8 block.
    constexpr std::uint32_t kTwoByTwo = 0x33;
    return kTwoByTwo * coded_luma_bit(col & 2, row & 2);
}

void pack_luma_levels(MbEncoder& mb) {
    MbInfo& record = *mb.cur_mbinfo;
    const ResidualCandidate& luma = mb.luma_cand.current();
    const bool transform_8x8 = (mb.mb_flags & kMbTransform8x8) != 0;
    if (mb.mb_flags & kMbIntra16x16) record.total_coeff_dc[0] = emit_levels(mb, luma_dc_levels(luma), kCodedLumaDc);
    for_each_luma_block(luma, mb.mb_flags, mb.cabac, [&](int block, Levels levels) {
        const int col = block % 4;
        const int row = block / 4;
        const std::uint32_t bits = transform_8x8 ? coded_luma_8x8_bits(col, row) : coded_luma_bit(col, row);
        // Blocks arrive row by row, but the counts are stored by column: block 6, at column 2 and
        // row 1, goes to index 9.
        record.total_coeff[4 * col + row] = emit_levels(mb, levels, bits);
    });
}

void pack_chroma_levels(MbEncoder& mb) {
    MbInfo& record = *mb.cur_mbinfo;
    const ChromaResidualCandidate& chroma = mb.chroma_cand.current();
    // Tests the pattern in the record, not the slot's levels, so nothing is appended that the
    // pattern does not announce.
    if ((record.cbp & kCbpChroma) == 0) return;
    for (const int plane : {kCb, kCr}) {
        record.total_coeff_dc[1 + plane] = emit_levels(mb, chroma_dc_levels(chroma, plane), coded_chroma_dc_bit(plane));
    }
    if ((record.cbp & kCbpChromaAc) == 0) return;
    for (const int plane : {kCb, kCr}) {
        for (int block = 0; block < 4; ++block) {
            // By column again: block 1, the upper right, goes to index 2.
            record.total_coeff_chroma[plane][2 * (block % 2) + block / 2] =
                emit_levels(mb, chroma_ac_levels(chroma, plane, block), coded_chroma_ac_bit(plane, block));
        }
    }
}

void pack_pcm_samples(MbEncoder& mb) {
    emit_samples(mb, mb.source.y);
    if (!mb.has_chroma) return;
    for (const ChromaBlock& block : mb.source.chroma) emit_samples(mb, block);
}

}  // namespace

int mb_type_code(SliceType slice_type, int intra16x16_pred_mode, MbFlags flags, int cbp,
                 const MotionCandidate& motion) {
    if (flags & kMbAnyIntra) {
        return kFirstIntraType[static_cast<int>(slice_type)] + intra_type(intra16x16_pred_mode, flags, cbp);
    }
    // Covers every inter macroblock without partitions, so whether it is skipped must be read from
    // the flags.
    if ((flags & kMbPartitioned) == 0) return 0;
    return slice_type == SliceType::B ? b_type(motion) : 1 + static_cast<int>(motion.partition);
}

void mb_record_store(MbEncoder& mb) {
    MbInfo& record = *mb.cur_mbinfo;
    const ResidualCandidate& luma = mb.luma_cand.current();
    const MotionCandidate& motion = mb.motion_cand.current();
    const MbFlags flags = mb.mb_flags;
    const int cbp = luma.cbp | mb.chroma_cand.current().cbp;
    const int type = mb_type_code(mb.slice->slice_type, mb.intra16x16_pred_mode, flags, cbp, motion);

    record.flags = flags;
    record.cbp = static_cast<std::uint8_t>(cbp);
    record.mb_type = static_cast<std::uint8_t>(type);
    record.partition = motion.partition;
    record.intra_modes = flags & kMbIntraNxN ? luma.intra_modes : decltype(record.intra_modes){};
    record.chroma_pred_mode =
        flags & (kMbIntraNxN | kMbIntra16x16) ? static_cast<std::uint8_t>(mb.chroma_pred_mode) : 0;
    record.filter_flag = false;
    store_mb_qp(record, mb.qp, mb.params.pps);
    store_motion(record, motion);
    // Clears the counts and coded bits that mb_pack_residual later adds to, so running it after
    // the packing would lose them.
    reset_counts(record);
    mb.slice->recon->motion[record.address] = {flags, record.motion};
}

void mb_pack_residual(MbEncoder& mb) {
    if (mb.mb_flags & kMbSkip) return;
    if (mb.mb_flags & kMbPcm) return pack_pcm_samples(mb);
    pack_luma_levels(mb);
    pack_chroma_levels(mb);
}

}  // namespace trelvideo
