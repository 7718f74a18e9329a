#include "bitstream/cabac/cabac_residual.h"

#include <algorithm>
#include <cstdlib>

#include "bitstream/cabac/cabac_residual_tables.h"
#include "bitstream/residual_blocks.h"

namespace trelvideo {
namespace {

// The first ctxIdx of each element of a kind of block: ctxIdxOffset plus ctxIdxBlockCatOffset (H.264 Tables 9-34,
// 9-40).
struct BlockContexts {
    int coded_block_flag;
    std::array<int, 2> significant;  // frame coded, field coded
    std::array<int, 2> last_significant;
    int level;
    int max_greater_count;  // of the levels above 1 that choose the context of a level's later bins
};

constexpr std::array<BlockContexts, 6> kBlockContexts = {{
    {85, {105, 277}, {166, 338}, 227, 4},   // LumaDC
    {89, {120, 292}, {181, 353}, 237, 4},   // LumaAC
    {0, {402, 436}, {417, 451}, 426, 4},    // Luma8x8, which has no coded_block_flag
    {93, {134, 306}, {195, 367}, 247, 4},   // Luma4x4
    {97, {149, 321}, {210, 382}, 257, 3},   // ChromaDC
    {101, {152, 324}, {213, 385}, 266, 4},  // ChromaAC
}};

const BlockContexts& contexts_of(ResidualBlockKind kind) {
    return kBlockContexts[static_cast<int>(kind)];
}

// The non-zero levels of a block, from the lowest frequency up.
using NonZeroLevels = std::array<std::int16_t, 64>;

// The bit of MbInfo::coded_bits for a block like `block` at another place.
std::uint32_t coded_bit(const ResidualBlock& block, const BlockPlace& at) {
    switch (block.kind) {
        case ResidualBlockKind::LumaDC: return kCodedLumaDc;
        case ResidualBlockKind::ChromaDC: return coded_chroma_dc_bit(block.plane);
        case ResidualBlockKind::ChromaAC:
            return coded_chroma_ac_bit(block.plane, kChromaBlocksPerSide * at.row + at.col);
        default: return coded_luma_bit(at.col, at.row);
    }
}

// H.264 9.3.3.1.1.9.
template <class Sink>
void cabac_put_coded_block_flag(Sink& sink, const MbSyntaxWriter& syntax, const ResidualBlock& block, int side) {
    const MbInfo& mb = *syntax.mb;
    const auto is_coded = [&](const BlockPlace& at) -> bool {
        if (!at.mb) return mb.flags & kMbAnyIntra;
        return (at.mb->flags & kMbPcm) | (at.mb->coded_bits & coded_bit(block, at));
    };
    const int increment = is_coded(left_block(mb, block.col, block.row, side)) +
                          2 * is_coded(upper_block(mb, block.col, block.row, side));
    cabac_put_decision(sink, (*syntax.contexts)[contexts_of(block.kind).coded_block_flag + increment],
                       block.count != 0);
}

// Writes which levels are not zero, collects those, and moves `syntax.coef` past the block. A level at the block's
// last position needs no flags (H.264 7.3.5.3.2).
template <class Sink>
void cabac_put_significance_map(Sink& sink, MbSyntaxWriter& syntax, const ResidualBlock& block, NonZeroLevels& levels) {
    const bool field = mb_has(syntax.mb, kMbField);
    const bool large = block.kind == ResidualBlockKind::Luma8x8;
    const auto& significant_8x8 = field ? kSignificant8x8Field : kSignificant8x8Frame;
    const SignificanceIncrements& significant_increments = large ? significant_8x8 : kIncrementByIndex;
    const SignificanceIncrements& last_increments = large ? kLastSignificant8x8 : kIncrementByIndex;
    CabacState* const significant = &(*syntax.contexts)[contexts_of(block.kind).significant[field]];
    CabacState* const last = &(*syntax.contexts)[contexts_of(block.kind).last_significant[field]];
    const int last_position = max_num_coeff(block.kind) - 1;

    const std::int16_t* const coef = syntax.coef;
    int position = 0;
    for (int found = 0; found < block.count; ++position) {
        for (; coef[position] == 0; ++position) {
            cabac_put_decision(sink, significant[significant_increments[position]], false);
        }
        levels[found++] = coef[position];
        if (position == last_position) continue;
        cabac_put_decision(sink, significant[significant_increments[position]], true);
        cabac_put_decision(sink, last[last_increments[position]], found == block.count);
    }
    syntax.coef += position;
}

// The bins of coeff_abs_level_minus1 after the first, for a level of `value` + 2: UEG0 with a prefix of at most 14
// bins.
template <class Sink>
void cabac_put_abs_level_rest(Sink& sink, CabacState& state, int value) {
    constexpr int kMaxOnes = 13;
    for (int i = std::min(value, kMaxOnes); i > 0; --i) cabac_put_decision(sink, state, true);
    if (value < kMaxOnes) {
        cabac_put_decision(sink, state, false);
    } else {
        cabac_put_exp_golomb(sink, value - kMaxOnes, 0);
    }
}

// From the highest frequency down. The first bin's context counts the ones so far, and is 0 for good after a greater
// level; that of the later bins counts the greater levels (H.264 9.3.3.1.3).
template <class Sink>
void cabac_put_levels(Sink& sink, CabacContexts& contexts, const ResidualBlock& block, const NonZeroLevels& levels) {
    constexpr std::array<std::uint8_t, 5> kIncrementAfterOne = {0, 2, 3, 4, 4};
    const BlockContexts& first = contexts_of(block.kind);
    CabacState* const first_bin = &contexts[first.level];
    CabacState* const later_bins = first_bin + kIncrementAfterOne.size();
    int increment = 1;
    int greater_count = 0;
    for (int i = block.count - 1; i >= 0; --i) {
        const int magnitude = std::abs(levels[i]);
        cabac_put_decision(sink, first_bin[increment], magnitude > 1);
        if (magnitude > 1) {
            cabac_put_abs_level_rest(sink, later_bins[greater_count], magnitude - 2);
            greater_count = std::min(greater_count + 1, first.max_greater_count);
            increment = 0;
        } else {
            increment = kIncrementAfterOne[increment];
        }
        cabac_put_bypass(sink, 1, levels[i] < 0);
    }
}

// residual_block_cabac() of H.264 7.3.5.3.2, in a macroblock of `side` by `side` blocks. Most bins of a stream pass
// through here, so all steps are inlined and work on a copy of the sink that can stay in registers.
template <int side, class Sink>
[[gnu::flatten, gnu::noinline]] void cabac_put_residual_block(Sink& sink, MbSyntaxWriter& syntax,
                                                              const ResidualBlock& block) {
    Sink local = sink;
    if (block.kind != ResidualBlockKind::Luma8x8) cabac_put_coded_block_flag(local, syntax, block, side);
    if (block.count != 0) {
        NonZeroLevels levels;
        cabac_put_significance_map(local, syntax, block, levels);
        cabac_put_levels(local, *syntax.contexts, block, levels);
    }
    sink = local;
}

}  // namespace

template <class Sink>
void cabac_put_luma_residual(Sink& sink, MbSyntaxWriter& syntax) {
    for_each_luma_block(*syntax.mb, mb_has(syntax.mb, kMbTransform8x8), [&](const ResidualBlock& block) {
        cabac_put_residual_block<kLumaBlocksPerSide>(sink, syntax, block);
    });
}

template <class Sink>
void cabac_put_chroma_residual(Sink& sink, MbSyntaxWriter& syntax) {
    for_each_chroma_block(*syntax.mb, [&](const ResidualBlock& block) {
        cabac_put_residual_block<kChromaBlocksPerSide>(sink, syntax, block);
    });
}

template void cabac_put_luma_residual(CabacEngine&, MbSyntaxWriter&);
template void cabac_put_luma_residual(CabacCounter&, MbSyntaxWriter&);
template void cabac_put_chroma_residual(CabacEngine&, MbSyntaxWriter&);
template void cabac_put_chroma_residual(CabacCounter&, MbSyntaxWriter&);

}  // namespace trelvideo
