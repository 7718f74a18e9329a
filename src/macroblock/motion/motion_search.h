#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/mb_info.h"
#include "core/plane.h"
#include "kernels/kernel_table.h"

namespace trelvideo {

// The whole-sample motion search. Every vector in this file counts whole samples.

// Lambdas are constant up to QP 12.
constexpr int lambda_index(int qp) {
    return std::max(qp - 12, 0);
}

// The SAD that one bit of a vector is worth, by lambda_index: sqrt(2.5 x 2^(index / 4) + 0.5), rounded down.
inline constexpr std::array<int, 40> motion_lambda_table = {1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,
                                                            4,  4,  6,  6,  6,  6,  8,  8,  8,  8,  12, 12, 12, 12,
                                                            17, 17, 17, 17, 25, 25, 25, 25, 35, 35, 35, 35};

constexpr MotionVector make_vector(int x, int y) {
    return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// What all searches of a stream share, read-only.
class MotionCostTables {
public:
    static constexpr int kWeightClasses = 4;  // vectors get cheaper from class to class, and are free in the last

    MotionCostTables(const PlaneGeometry& luma_geometry, int search_range);

    // The cost of a vector component by its distance from the predicted one, valid for twice the search range on
    // either side.
    const std::uint8_t* cost(int qp, int weight_class) const { return costs_.data() + centre_of(qp, weight_class); }

    // Widely spaced vectors that catch motion which no neighbour predicts.
    std::span<const MotionVector> grid() const { return grid_; }

    Stride luma_stride() const { return luma_stride_; }

private:
    int centre_of(int qp, int weight_class) const {
        return (qp * kWeightClasses + weight_class) * (2 * reach_ + 1) + reach_;
    }

    Stride luma_stride_;
    int reach_;  // entries on each side of a table's centre
    std::vector<std::uint8_t> costs_;
    std::vector<MotionVector> grid_;
};

// The inclusive bounds of a block's vectors.
struct MotionWindow {
    int min_x = 0;
    int max_x = 0;
    int min_y = 0;
    int max_y = 0;

    // The nearest vector inside the window.
    MotionVector clamp(int x, int y) const {
        return make_vector(std::min(std::max(x, min_x), max_x), std::min(std::max(y, min_y), max_y));
    }

    // Whether a vector lies at least `margin` inside on every side.
    bool holds(int x, int y, int margin) const {
        return x >= min_x + margin && x <= max_x - margin && y >= min_y + margin && y <= max_y - margin;
    }
};

enum class MotionSearchMode { ZeroVectorOnly, Full, Lookahead };

using PartSads = std::array<std::uint16_t, kPartCount>;
inline constexpr std::uint16_t kNoSad = UINT16_MAX;

// The state of one thread's searches.
struct MotionSearchContext {
    // The caller sets these before motion_search_integer.
    MotionWindow window;                 // within the search range
    MotionVector pred;                   // inside the window
    std::span<MotionVector> candidates;  // inside the window; the search overwrites the first with `pred`
    int exit_threshold = 0;              // a candidate that costs less ends the search
    bool coarse_grid = false;            // a 16x16 search may try the grid

    // From motion_search_init
    MotionSearchMode mode = MotionSearchMode::ZeroVectorOnly;
    const MotionCostTables* tables = nullptr;
    const KernelTable* kernel_table = nullptr;

    // From motion_search_set_qp
    int qp = 0;
    Stride stride = 0;

    // From motion_search_set_block
    int block_x = 0;
    int block_y = 0;
    bool whole_mb = false;
    const std::uint8_t* mv_cost = nullptr;
    MeSadKernel sad_kernel = nullptr;

    // The least SAD of each part at any point that the 16x16 searches measured since motion_search_set_block
    PartSads part_sad{};
};

// The context keeps using the kernels that are selected now.
void motion_search_init(MotionSearchContext& search, MotionSearchMode mode, const MotionCostTables& tables);

// With `field` the searches run on every other row of their planes. Comes before motion_search_set_block.
inline void motion_search_set_qp(MotionSearchContext& search, int qp, bool field) {
    search.qp = qp;
    search.stride = search.tables->luma_stride() << field;
}

// Sides are 8 or 16 samples, and `y` counts the rows that are searched. A larger `cost_weight` makes vectors cheaper.
void motion_search_set_block(MotionSearchContext& search, int x, int y, int width, int height, int cost_weight);

// Finds the vector of least SAD plus vector cost, and returns its plain SAD. `block` has stride 16 and is aligned when
// 16 wide; `reference` is sample (0, 0) of a plane whose padding covers the window.
int motion_search_integer(MotionSearchContext& search, const std::uint8_t* block, const std::uint8_t* reference,
                          MotionVector& best);

}  // namespace trelvideo
