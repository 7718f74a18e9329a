#include "macroblock/motion/motion_search.h"

#include "core/encoder_settings.h"
#include "macroblock/costs.h"

namespace trelvideo {
namespace {

constexpr std::array<int, MotionCostTables::kWeightClasses> mv_cost_weights = {205, 192, 154, 0};  // in 1/256
constexpr int kCostWeightShift = 10;

// Candidates agree with the prediction when they cost less, on average, than a component this far off.
constexpr int kAgreementDistance = 10;

constexpr int kMaxGridSteps = 7;
constexpr int kMaxDiamondMoves = 8;

struct Step {
    int dx;
    int dy;
};

// Both run around their centre, so that the neighbours of a direction are the points beside it.
constexpr std::array<Step, 8> kLargeDiamond = {{{0, 2}, {-1, 1}, {-2, 0}, {-1, -1}, {0, -2}, {1, -1}, {2, 0}, {1, 1}}};
constexpr std::array<Step, 4> kSmallDiamond = {{{-1, 0}, {0, -1}, {1, 0}, {0, 1}}};

// How far inside the window a diamond's centre must lie.
constexpr int kLargeDiamondMargin = 3;
constexpr int kSmallDiamondMargin = 2;

constexpr int kNoMove = -1;

// A flat rhombus of points around the zero vector, spaced by the picture's width.
std::vector<MotionVector> make_grid(int luma_width) {
    const int columns = std::max(1, luma_width / kMbSize);
    const int step = std::max(1, (2 * columns + 1) / 6);
    const int steps = std::min(columns / step, kMaxGridSteps);
    std::vector<MotionVector> grid;
    for (int y = 0; y <= steps / 2 * step; y += step) {
        for (int x = y == 0 ? step : 0; x <= steps * step - 2 * y; x += step) {
            grid.push_back(make_vector(-x, -y));
            if (x != 0) grid.push_back(make_vector(x, -y));
            if (y != 0) grid.push_back(make_vector(-x, y));
            if (x != 0 && y != 0) grid.push_back(make_vector(x, y));
        }
    }
    return grid;
}

// Not unrolled, the loop becomes one vector operation.
void keep_least(PartSads& least, const PartSads& parts) {
#pragma GCC unroll 1
    for (int part = 0; part < kPartCount; ++part) least[part] = std::min(least[part], parts[part]);
}

// One search of one reference. With kWholeMb it also gathers the SADs of the parts, and may try the grid.
template <bool kWholeMb>
class Search {
public:
    Search(MotionSearchContext& context, const std::uint8_t* block, const std::uint8_t* reference)
        : context_(context),
          block_(block),
          reference_(reference),
          cost_x_(context.mv_cost - context.pred.x),
          cost_y_(context.mv_cost - context.pred.y) {}

    int run(MotionVector& best) {
        if (!try_candidates()) {
            if (candidates_agree()) {
                small_diamond();
            } else {
                large_diamond();
            }
        }
        best = make_vector(best_x_, best_y_);
        return best_cost_ - vector_cost(best_x_, best_y_);
    }

private:
    int vector_cost(int x, int y) const { return cost_x_[x] + cost_y_[y]; }

    // Measures a point, and tells whether it is the new best.
    bool improves(int x, int y) {
        PartSads parts;
        const Stride stride = context_.stride;
        const int cost =
            context_.sad_kernel(block_, reference_ + y * stride + x, stride, parts.data()) + vector_cost(x, y);
        if constexpr (kWholeMb) keep_least(context_.part_sad, parts);
        if (cost >= best_cost_) return false;
        best_cost_ = cost;
        best_x_ = x;
        best_y_ = y;
        return true;
    }

    bool ends_search(MotionVector candidate) {
        vector_cost_sum_ += vector_cost(candidate.x, candidate.y);
        return improves(candidate.x, candidate.y) && best_cost_ < context_.exit_threshold;
    }

    // True when one of them is good enough.
    bool try_candidates() {
        for (const MotionVector candidate : context_.candidates) {
            if (ends_search(candidate)) return true;
        }
        if (!kWholeMb || !context_.coarse_grid || best_cost_ <= 2 * context_.exit_threshold) return false;
        for (const MotionVector point : context_.tables->grid()) {
            if (context_.window.holds(point.x, point.y, 1) && ends_search(point)) return true;
        }
        return false;
    }

    bool candidates_agree() const {
        if (context_.mode == MotionSearchMode::Lookahead || context_.block_x <= 1 || context_.block_y <= 1)
            return false;
        return vector_cost_sum_ < context_.mv_cost[kAgreementDistance] * static_cast<int>(context_.candidates.size());
    }

    bool has_room(int margin) const { return context_.window.holds(best_x_, best_y_, margin); }

    // Measures `count` points of a diamond around the best vector; gives the direction in which that vector moved.
    template <std::size_t kPoints>
    int step(const std::array<Step, kPoints>& diamond, int first, int count) {
        const int centre_x = best_x_;
        const int centre_y = best_y_;
        int move = kNoMove;
        for (int i = first; i < first + count; ++i) {
            const int direction = i & static_cast<int>(kPoints - 1);
            if (improves(centre_x + diamond[direction].dx, centre_y + diamond[direction].dy)) move = direction;
        }
        return move;
    }

    // After a move only the points that face its way are new: five after a straight move of the large diamond, and
    // otherwise three.
    template <std::size_t kPoints>
    void walk(const std::array<Step, kPoints>& diamond, int margin) {
        int first = 0;
        int count = kPoints;
        for (int moves = 0; moves < kMaxDiamondMoves && has_room(margin); ++moves) {
            const int move = step(diamond, first, count);
            if (move == kNoMove) return;
            const int spread = kPoints == kLargeDiamond.size() && move % 2 == 0 ? 2 : 1;
            first = move - spread;
            count = 2 * spread + 1;
        }
    }

    void small_diamond() { walk(kSmallDiamond, kSmallDiamondMargin); }

    void large_diamond() {
        walk(kLargeDiamond, kLargeDiamondMargin);
        if (has_room(kSmallDiamondMargin)) step(kSmallDiamond, 0, kSmallDiamond.size());
    }

    MotionSearchContext& context_;
    const std::uint8_t* block_;
    const std::uint8_t* reference_;  // the block at the zero vector
    const std::uint8_t* cost_x_;     // by the component itself
    const std::uint8_t* cost_y_;
    int best_cost_ = kNoCost;
    int best_x_ = 0;
    int best_y_ = 0;
    int vector_cost_sum_ = 0;  // over the candidates and grid points measured
};

}  // namespace

MotionCostTables::MotionCostTables(const PlaneGeometry& luma_geometry, int search_range)
    : luma_stride_(luma_geometry.stride),
      reach_(std::max(2 * search_range, kAgreementDistance)),
      costs_((kMaxQp + 1) * kWeightClasses * (2 * reach_ + 1)),
      grid_(make_grid(luma_geometry.width)) {
    for (int qp = 0; qp <= kMaxQp; ++qp) {
        const int lambda = motion_lambda_table[lambda_index(qp)];
        for (int weight_class = 0; weight_class < kWeightClasses; ++weight_class) {
            std::uint8_t* centre = costs_.data() + centre_of(qp, weight_class);
            for (int distance = 0; distance <= reach_; ++distance) {
                const int bits = (se_bits(4 * distance) * mv_cost_weights[weight_class]) >> 8;
                centre[distance] = centre[-distance] = static_cast<std::uint8_t>(std::min(bits * lambda, UINT8_MAX));
            }
        }
    }
}

void motion_search_init(MotionSearchContext& search, MotionSearchMode mode, const MotionCostTables& tables) {
    search = {};
    search.mode = mode;
    search.tables = &tables;
    search.kernel_table = &kernels();
}

void motion_search_set_block(MotionSearchContext& search, int x, int y, int width, int height, int cost_weight) {
    search.block_x = x;
    search.block_y = y;
    search.whole_mb = width == kMbSize && height == kMbSize;
    if (search.whole_mb) search.part_sad.fill(kNoSad);
    search.sad_kernel = search.kernel_table->me_sad[height / kMbSize + 2 * (width / kMbSize)];
    const int weight_class = std::clamp(cost_weight >> kCostWeightShift, 0, MotionCostTables::kWeightClasses - 1);
    search.mv_cost = search.tables->cost(search.qp, weight_class);
}

int motion_search_integer(MotionSearchContext& search, const std::uint8_t* block, const std::uint8_t* reference,
                          MotionVector& best) {
    const std::uint8_t* unmoved = reference + search.block_y * search.stride + search.block_x;
    if (search.mode == MotionSearchMode::ZeroVectorOnly) {
        best = {};
        const int sad = search.sad_kernel(block, unmoved, search.stride, search.part_sad.data());
        std::fill(search.part_sad.begin() + kPartColumns, search.part_sad.end(), kNoSad);  // it notes only quarters
        return sad;
    }
    if (!search.candidates.empty()) search.candidates.front() = search.pred;
    if (search.whole_mb && search.mode == MotionSearchMode::Full) return Search<true>(search, block, unmoved).run(best);
    return Search<false>(search, block, unmoved).run(best);
}

}  // namespace trelvideo
