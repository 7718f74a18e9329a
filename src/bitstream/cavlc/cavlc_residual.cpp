/*
 * Codes the quantized levels of a macroblock as CAVLC blocks, into a BitWriter or a CavlcCounter.
 * For each block, the counts of the left and upper neighbours choose a coeff_token column, except
 * for chroma DC, which has a fixed one. The block is then read from `coef` and written as token,
 * signs of the trailing ones, remaining levels and zero runs. Blocks share `coef`, so they must be
 * visited in the order in which their levels were stored.
 */
#include "bitstream/cavlc/cavlc_residual.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "bitstream/residual_blocks.h"

namespace trelvideo {
namespace {

constexpr int kMaxTrailingOnes = 3;
constexpr int kMaxSuffixLength = 6;
constexpr int kEscapePrefix = 15;  // the first level_prefix whose suffix has a length of its own
constexpr int kEscapeSuffixBits = 12;

// The non-zero levels of a block and their scan positions, from the lowest frequency up.
struct BlockLevels {
    std::array<int, 16> level;
    std::array<int, 16> position;
    int count;
    int trailing_ones;
};

// Reads a block with `count` non-zero levels, at least one, and moves `coef` past it.
BlockLevels read_block(const std::int16_t*& coef, int count) {
    BlockLevels block;
    int position = 0;
    // A zero is stored too, but `found` stays put and the next entry overwrites it. With a count
    // of 2, the input 5, 0, -1 gives levels 5, -1 at positions 0, 2 and moves `coef` by 3. Zeros
    // after the last level are not stored, so a count that is too high would read into the next
    // block.
    for (int found = 0; found < count; ++position) {
        block.level[found] = coef[position];
        block.position[found] = position;
        found += coef[position] != 0;
    }
    coef += position;

    int ones = 0;
    while (ones < std::min(count, kMaxTrailingOnes) && std::abs(block.level[count - 1 - ones]) == 1) ++ones;
    block.count = count;
    block.trailing_ones = ones;
    return block;
}

// nC of H.264 9.2.1, where `total_coeff` gives the count of an available block.
template <class TotalCoeff>
int predict_total_coeff(const MbInfo& mb, const ResidualBlock& block, int side, TotalCoeff total_coeff) {
    const BlockPlace left = left_block(mb, block.col, block.row, side);
    const BlockPlace upper = upper_block(mb, block.col, block.row, side);
    const int sum = (left.mb ? total_coeff(left) : 0) + (upper.mb ? total_coeff(upper) : 0);
    // Two neighbours give their mean, rounded up: 3 and 4 predict 4. A single one gives its own
    // count, and none gives 0.
    return left.mb && upper.mb ? (sum + 1) >> 1 : sum;
}

int cavlc_nc_neighbours(const MbInfo& mb, const ResidualBlock& block) {
    return predict_total_coeff(mb, block, kLumaBlocksPerSide,
                               [](const BlockPlace& at) { return luma_total_coeff(*at.mb, at.col, at.row); });
}

int cavlc_nc_chroma(const MbInfo& mb, const ResidualBlock& block) {
    return predict_total_coeff(mb, block, kChromaBlocksPerSide, [&](const BlockPlace& at) {
        return chroma_total_coeff(*at.mb, block.plane, at.col, at.row);
    });
}

// level_prefix 15 and above (H.264 9.2.2.1). Each further prefix doubles the range, so the prefix's closing 1 and the
// suffix are the binary digits of one number.
template <class Sink>
void put_level_escape(Sink& sink, int excess) {
    // An excess of 0 becomes 4096, 13 digits wide, and goes out as 15 zeros, the closing 1 and 12
    // suffix bits. An excess of 4096 becomes 8192, which adds one zero and one suffix bit.
    const auto code = static_cast<std::uint32_t>(excess + (1 << kEscapeSuffixBits));
    const int width = static_cast<int>(std::bit_width(code));
    put_bits(sink, kEscapePrefix + width - (kEscapeSuffixBits + 1), 0);
    put_bits(sink, width, code);
}

// With a suffixLength of 0, level_prefix 14 has a suffix of four bits.
template <class Sink>
void cavlc_put_level_vlc0(Sink& sink, int level_code) {
    constexpr int kLongPrefix = 14;
    constexpr int kLongSuffixBits = 4;
    constexpr int kLongCodes = 1 << kLongSuffixBits;
    if (level_code < kLongPrefix) {
        put_bits(sink, level_code + 1, 1);
    } else if (level_code < kLongPrefix + kLongCodes) {
        // Codes 14 to 29 land here: 17 is written as 14 zeros and then 10011, the closing 1 and a
        // suffix of 3. Code 30 is the first escape, with an excess of 0.
        put_bits(sink, kLongPrefix + 1 + kLongSuffixBits, kLongCodes + level_code - kLongPrefix);
    } else {
        put_level_escape(sink, level_code - kLongPrefix - kLongCodes);
    }
}

template <class Sink>
void cavlc_put_level(Sink& sink, int level_code, int suffix_length) {
    const int prefix = level_code >> suffix_length;
    const int closing_one = 1 << suffix_length;
    if (prefix < kEscapePrefix) {
        // The closing 1 and the suffix form one number below the leading zeros: code 13 with a
        // suffix length of 2 has prefix 3 and becomes 000101.
        put_bits(sink, prefix + 1 + suffix_length, closing_one | (level_code & (closing_one - 1)));
    } else {
        put_level_escape(sink, level_code - (kEscapePrefix << suffix_length));
    }
}

template <class Sink>
void put_trailing_one_signs(Sink& sink, const BlockLevels& block) {
    std::uint32_t signs = 0;
    // The highest frequency comes first, in the most significant bit: final levels 1, -1 give 10.
    for (int i = 1; i <= block.trailing_ones; ++i) signs = 2 * signs + (block.level[block.count - i] < 0);
    put_bits(sink, block.trailing_ones, signs);
}

// H.264 9.2.2. After fewer than three trailing ones the next level is known not to be 1, and is coded as one less.
template <class Sink>
void put_levels(Sink& sink, const BlockLevels& block) {
    const bool first_exceeds_one = block.trailing_ones < kMaxTrailingOnes;
    // A block with many levels is likely to hold large ones, so it starts with a suffix at once.
    int suffix_length = block.count > 10 && first_exceeds_one ? 1 : 0;
    int least_magnitude = first_exceeds_one ? 2 : 1;
    for (int i = block.count - 1 - block.trailing_ones; i >= 0; --i) {
        const int magnitude = std::abs(block.level[i]);
        // The sign is the lowest bit: 1, -1, 2 become 0, 1, 2. If the least magnitude is 2, then
        // 2, -2, 3 take these codes instead.
        const int level_code = 2 * (magnitude - least_magnitude) + (block.level[i] < 0);
        least_magnitude = 1;
        if (suffix_length == 0) {
            cavlc_put_level_vlc0(sink, level_code);
            suffix_length = 1;
        } else {
            cavlc_put_level(sink, level_code, suffix_length);
        }
        // The length is at least 1 here, which the shift relies on. A first level of magnitude 4
        // therefore takes it from 0 straight to 2, as 4 exceeds 3.
        suffix_length += magnitude > (3 << (suffix_length - 1)) && suffix_length < kMaxSuffixLength;
    }
}

// total_zeros and run_before (H.264 9.2.3).
template <class Sink>
void put_zero_runs(Sink& sink, const BlockLevels& block, ResidualBlockKind kind) {
    // A full block has no room for zeros, so neither element is sent.
    if (block.count == max_num_coeff(kind)) return;
    const int last = block.count - 1;
    int zeros_left = block.position[last] - last;
    put_vlc(sink, (kind == ResidualBlockKind::ChromaDC ? kChromaDcTotalZeros[last] : kTotalZeros[last])[zeros_left]);
    // Positions 0, 2, 5 leave 3 zeros in total; the runs sent are 2 and then 1, which uses them
    // up. The lowest level's run is not sent, as it equals whatever zeros are left.
    for (int i = last; i > 0 && zeros_left > 0; --i) {
        const int run = block.position[i] - block.position[i - 1] - 1;
        put_vlc(sink, kRunBefore[std::min<int>(zeros_left, kRunBefore.size()) - 1][run]);
        zeros_left -= run;
    }
}

// residual_block_cavlc() of H.264 7.3.5.3.1.
template <class Sink>
void cavlc_put_residual_block(Sink& sink, const std::int16_t*& coef, const ResidualBlock& block, int token_column) {
    const CoeffTokens& tokens = kCoeffTokens[token_column];
    // An empty block has no entries in `coef`, so the pointer stays where it is.
    if (block.count == 0) {
        put_vlc(sink, tokens[0][0]);
        return;
    }
    const BlockLevels levels = read_block(coef, block.count);
    put_vlc(sink, tokens[levels.count][levels.trailing_ones]);
    put_trailing_one_signs(sink, levels);
    put_levels(sink, levels);
    put_zero_runs(sink, levels, block.kind);
}

}  // namespace

template <class Sink>
void cavlc_put_luma_residual(Sink& sink, MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    // Passing false visits 4x4 blocks even if the macroblock uses the 8x8 transform, as CAVLC has
    // no larger block; the levels must be stored in that split form.
    for_each_luma_block(mb, false, [&](const ResidualBlock& block) {
        cavlc_put_residual_block(sink, syntax.coef, block, kCoeffTokenColumn[cavlc_nc_neighbours(mb, block)]);
    });
}

template <class Sink>
void cavlc_put_chroma_residual(Sink& sink, MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    for_each_chroma_block(mb, [&](const ResidualBlock& block) {
        const bool dc = block.kind == ResidualBlockKind::ChromaDC;
        const int column = dc ? kChromaDcTokenColumn : kCoeffTokenColumn[cavlc_nc_chroma(mb, block)];
        cavlc_put_residual_block(sink, syntax.coef, block, column);
    });
}

// The templates are defined in this source file, so other files can link to them just for the
// sinks instantiated here; a new sink needs its own pair of lines.
template void cavlc_put_luma_residual(BitWriter&, MbSyntaxWriter&);
template void cavlc_put_luma_residual(CavlcCounter&, MbSyntaxWriter&);
template void cavlc_put_chroma_residual(BitWriter&, MbSyntaxWriter&);
template void cavlc_put_chroma_residual(CavlcCounter&, MbSyntaxWriter&);

}  // namespace trelvideo
