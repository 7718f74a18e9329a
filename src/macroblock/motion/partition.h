#pragma once

#include <array>
#include <span>

#include "core/mb_info.h"
#include "core/plane.h"
#include "kernels/kernel_table.h"

namespace trelvideo {

// Partitions of equal area share their thresholds.
enum PartitionSize : int { kSizeQuarter, kSizeHalf, kSizeWhole, kPartitionSizeCount };

// One partition of a macroblock, in units of 8 luma samples.
struct PartitionBlock {
    int x8;
    int y8;
    int w8;
    int h8;

    constexpr int x() const { return 8 * x8; }
    constexpr int y() const { return 8 * y8; }
    constexpr int width() const { return 8 * w8; }
    constexpr int height() const { return 8 * h8; }
    constexpr int chroma_height() const { return 4 * h8; }
    constexpr int first_quarter() const { return x8 + 2 * y8; }
    constexpr PartitionSize size() const { return static_cast<PartitionSize>(w8 + h8 - 2); }

    // Where it starts in the packed blocks of a macroblock
    constexpr int luma_offset() const { return y() * kMbSize + x(); }
    constexpr int chroma_offset() const { return 4 * (y8 * kMbChromaSize + x8); }

    // Which kernels of a row serve it
    constexpr BlockWidth luma_kernels() const { return block_width_index(8 * w8); }
    constexpr BlockWidth chroma_kernels() const { return block_width_index(4 * w8); }
};

inline constexpr PartitionBlock kWholeMb = {0, 0, 2, 2};
inline constexpr std::array<PartitionBlock, 2> kBlocks16x8 = {{{0, 0, 2, 1}, {0, 1, 2, 1}}};
inline constexpr std::array<PartitionBlock, 2> kBlocks8x16 = {{{0, 0, 1, 2}, {1, 0, 1, 2}}};
inline constexpr std::array<PartitionBlock, 4> kBlocks8x8 = {{{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}};

// In decoding order.
constexpr std::span<const PartitionBlock> partition_blocks(Partition partition) {
    switch (partition) {
        case Partition::P16x8: return kBlocks16x8;
        case Partition::P8x16: return kBlocks8x16;
        case Partition::P8x8: return kBlocks8x8;
        case Partition::P16x16: break;
    }
    return {&kWholeMb, 1};
}

// Gives a value to the quarters that a partition covers.
template <class T>
constexpr void motion_fill_partition(PerQuarter<T>& quarters, const T& value, const PartitionBlock& block) {
    for (int y8 = block.y8; y8 < block.y8 + block.h8; ++y8) {
        for (int x8 = block.x8; x8 < block.x8 + block.w8; ++x8) quarters[x8 + 2 * y8] = value;
    }
}

// Which lists predict a partition, in the order of the B macroblock types.
enum Direction : int { kFromList0, kFromList1, kFromBothLists };

constexpr Direction direction_of(const MbMotionField& motion, int quarter) {
    if (motion[0][quarter].ref < 0) return kFromList1;
    return motion[1][quarter].ref < 0 ? kFromList0 : kFromBothLists;
}

}  // namespace trelvideo
