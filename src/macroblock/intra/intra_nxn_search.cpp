/*
 * Picks intra modes for the luma of a macroblock in 4x4 or 8x8 blocks, coding each block as soon
 * as its mode is chosen. Per block it gathers the border, derives the predicted mode, compares
 * distortion plus a mode penalty, then codes the winner's residual. The order matters: later
 * blocks take their borders and predicted modes from what earlier ones left in the current luma
 * slot.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "macroblock/intra/intra_search.h"

namespace trelvideo {
namespace {

// The modes of H.264 Table 8-2 besides DC, by the neighbours that they need.
constexpr std::array<int, 3> kModesFromTop = {0, 3, 7};
constexpr std::array<int, 2> kModesFromLeft = {1, 8};
constexpr std::array<int, 3> kModesFromBoth = {4, 5, 6};

// Searches and codes the blocks of a macroblock in raster order, each before the next is predicted from it.
template <int kSize>
class BlockSearch {
public:
    BlockSearch(MbEncoder& mb, const BlockBorder& mb_border)
        : mb_(mb),
          luma_(mb.luma_cand.current()),
          mb_border_(mb_border),
          mb_available_(border_availability(mb.neighbours)),
          predictors_(kSize == 4 ? mb.kernel_table->intra_pred_4x4 : mb.kernel_table->intra_pred_8x8),
          distortion_((*mb.distortion_kernels)[block_width_index(kSize)].packed),
          mode_penalty_((kSize == 4 ? 8 : 2) * mb.lambdas.mode_lambda) {}

    // On false the slot holds only the blocks coded so far, so it is not a finished candidate.
    bool run() {
        const int give_up_cost = block_cost_limit();
        luma_.cbp = 0;
        luma_.dc_nonzero = false;
        luma_.nonzero_bits = 0;
        for (int y = 0; y < kMbSize; y += kSize) {
            for (int x = 0; x < kMbSize; x += kSize) {
                load_block(x, y);
                const int predicted = predicted_mode(x, y);
                const ModeChoice best = choose_mode(predicted);
                if (best.cost > give_up_cost) return false;
                store_mode(x, y, {static_cast<std::uint8_t>(best.mode), static_cast<std::uint8_t>(predicted)});
                code_block(x, y, predictions_[best.buffer]);
            }
        }
        return true;
    }

private:
    struct alignas(16) Block : std::array<std::uint8_t, kSize * kSize> {};

    // `y` must be a multiple of 4, since it serves directly as four blocks per row: (8, 4) gives 4
    // + 2 = 6.
    static constexpr int block_index(int x, int y) { return y + x / 4; }

    // Twice the block's share of the best inter cost.
    int block_cost_limit() const {
        // Half the number of blocks: 8 for 4x4 and 2 for 8x8, so an inter cost of 1000 allows 125
        // or 500 per block. Without fast_intra the limit is kNoCost, where ModeChoice starts and
        // which it cannot exceed.
        constexpr int kShares = kMbLumaSamples / (kSize * kSize) / 2;
        return mb_.switches.fast_intra ? (mb_.best.inter_cost + kShares / 2) / kShares : kNoCost;
    }

    // The block above and to the right counts only if it comes earlier in decoding order.
    bool has_top_right(int x, int y) const {
        const bool last_column = x + kSize == kMbSize;
        if (y == 0) return last_column ? mb_available_.top_right : mb_available_.top;
        // Raster order may have reconstructed that block already, but a decoder goes quarter by
        // quarter and lacks it: (4, 4) must not read from (8, 0), while (4, 8) may read from (8,
        // 4).
        return !last_column && (x & y & 4) == 0;
    }

    BorderAvailability availability(int x, int y) const {
        const bool left = x > 0 || mb_available_.left;
        const bool top = y > 0 || mb_available_.top;
        // Past the first block, the corner belongs to the left macroblock, the one above or this
        // one, so it exists whenever both sides do.
        return {left, top, has_top_right(x, y), x == 0 && y == 0 ? mb_available_.corner : left && top};
    }

    void load_border(int x, int y) {
        const std::uint8_t* own = luma_.reconstruction + y * kMbSize + x;
        const std::uint8_t* above = y == 0 ? mb_border_.top.data() + x : own - kMbSize;
        if (available_.top_right) {
            std::memcpy(border_.top.data(), above, 2 * kSize);
        } else {
            std::memcpy(border_.top.data(), above, kSize);
            // The last sample above is repeated, as H.264 prescribes. With no row above, that
            // sample is kMissingSample.
            std::memset(border_.top.data() + kSize, above[kSize - 1], kSize);
        }
        if (x == 0) {
            std::memcpy(border_.left.data(), mb_border_.left.data() + y, kSize);
        } else {
            for (int line = 0; line < kSize; ++line) border_.left[line] = own[line * kMbSize - 1];
        }
        // In the first column the corner is the left neighbour's sample one line up. For y = 0
        // that is index -1, the macroblock's own corner.
        border_.set_corner(x == 0 ? mb_border_.left[y - 1] : above[-1]);
    }

    void load_block(int x, int y) {
        available_ = availability(x, y);
        load_border(x, y);
        if constexpr (kSize == 8) {
            // Filtering changes only the copy in border_, so the next block again starts from
            // unfiltered samples. The top right needs no flag, because load_border has filled it
            // either way.
            mb_.kernel_table->intra_pred_8x8_filter_refs(border_.top.data(), border_.left.data(), available_.corner,
                                                         available_.top, available_.left);
        }
        for (int line = 0; line < kSize; ++line) {
            std::memcpy(&source_[line * kSize], &mb_.source.y[(y + line) * kMbSize + x], kSize);
        }
    }

    int mode_at(int x, int y) const {
        if (x >= 0 && y >= 0) return luma_.intra_modes[block_index(x, y & ~3)].mode;
        const NeighbourRef neighbour = mb_neighbour_locate(mb_, x, y);
        return neighbour.mb->intra_modes[neighbour.block()].mode;
    }

    // H.264 8.3.1.1 and 8.3.2.1. The records of other macroblock types hold DC modes.
    int predicted_mode(int x, int y) const {
        if (!available_.left || !available_.top) return kIntraNxNDcMode;
        return std::min(mode_at(x - 1, y), mode_at(x, y - 1));
    }

    // The predicted mode is always usable, because slices begin with a row: the corner is there when both sides are.
    ModeChoice choose_mode(int predicted) {
        ModeChoice best;
        const auto try_mode = [&](int mode, int penalty) {
            std::uint8_t* prediction = predictions_[best.free_buffer()].data();
            predict_luma(predictors_[mode], mode == kIntraNxNDcMode, prediction, border_, available_);
            best.offer(mode, distortion_(source_.data(), prediction) + penalty);
        };
        const auto try_others = [&](const auto& modes) {
            for (const int mode : modes) {
                // Every other mode costs at least the penalty, and a tie keeps the earlier one, so
                // none can win once the best cost is that low.
                if (mode != predicted && best.cost > mode_penalty_) try_mode(mode, mode_penalty_);
            }
        };
        try_mode(predicted, 0);
        try_others(std::array<int, 1>{kIntraNxNDcMode});
        if (available_.top) try_others(kModesFromTop);
        if (available_.left) try_others(kModesFromLeft);
        if (available_.top && available_.left && available_.corner) try_others(kModesFromBoth);
        return best;
    }

    void store_mode(int x, int y, IntraMode mode) {
        for (int dy = 0; dy < kSize; dy += 4) {
            // An 8x8 block fills four entries, so mode_at can look it up from any of its 4x4
            // positions.
            for (int dx = 0; dx < kSize; dx += 4) luma_.intra_modes[block_index(x + dx, y + dy)] = mode;
        }
    }

    void code_block(int x, int y, const Block& prediction) {
        const int quarter = x / 8 + 2 * (y / 8);
        block_.source = source_.data();
        block_.prediction = prediction.data();
        block_.reconstruction = luma_.reconstruction + y * kMbSize + x;
        // for_each_luma_block expects this layout: the 4x4 block at (4, 8) has index 9 and starts
        // at level 144, while 8x8 blocks go by quarter.
        block_.levels = luma_.levels + kSize * kSize * (kSize == 4 ? block_index(x, y) : quarter);
        const unsigned coded = kSize == 4 ? mb_.kernel_table->code_residual_intra4x4(block_, mb_.quant.luma4x4)
                                          : mb_.kernel_table->code_residual_intra8x8(block_, mb_.quant.luma8x8);
        if (coded == 0) return;
        luma_.cbp |= 1 << quarter;
        luma_.nonzero_bits |= nonzero_bit(block_index(x, y));
    }

    MbEncoder& mb_;
    ResidualCandidate& luma_;
    const BlockBorder& mb_border_;
    const BorderAvailability mb_available_;
    const std::array<IntraPredictor, 9>& predictors_;
    int (*const distortion_)(const std::uint8_t*, const std::uint8_t*);
    const int mode_penalty_;  // for every mode but the predicted one

    // The current block
    BorderAvailability available_{};
    BlockBorder border_;
    Block source_;
    std::array<Block, 2> predictions_;
    ResidualCandidate block_;
};

}  // namespace

bool intra8x8_search(MbEncoder& mb, const BlockBorder& border) {
    return BlockSearch<8>(mb, border).run();
}

bool intra4x4_search(MbEncoder& mb, const BlockBorder& border) {
    return BlockSearch<4>(mb, border).run();
}

}  // namespace trelvideo
