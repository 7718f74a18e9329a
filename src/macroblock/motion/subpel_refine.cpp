#include "macroblock/motion/subpel_refine.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "macroblock/motion/motion_compensation.h"
#include "macroblock/motion/mv_prediction.h"

namespace trelvideo {
namespace {

// In quarter samples from the whole-sample vector.
struct Offset {
    int x = 0;
    int y = 0;
};

struct Point {
    Offset offset;
    int sad;
};

constexpr int kMaxOffset = 3;
constexpr int kHalfStep = 2;
constexpr int kQuarterStep = 1;
constexpr std::array<Offset, 8> kSquare = {{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// Where the output of halfpel_planes has the sample that its source pointer names.
constexpr int kPlanesOrigin = 3 * kHalfpelStride + 1;

// The cached planes are this much wider on each side than a 16x16 block needs.
constexpr int kCacheMargin = 1;

// A point is measured by SATD when this many 64ths of its SAD beat the least so far.
constexpr int kScreenShare = 63;
constexpr int kThoroughScreenShare = 61;

// The two samples of the planes whose average is the sample at an offset; the same one twice at a half position.
struct SamplePair {
    int first;
    int second;
};

// By a position in half samples.
constexpr int plane_sample(int x, int y) {
    return (y >> 1) * kHalfpelStride + (x >> 1) + (x & 1) * kHalfpelRight + (y & 1) * kHalfpelBelow;
}

// H.264 8.4.2.2.1: of the four nearest half positions, a diagonal takes the two that are neither whole nor centres.
constexpr SamplePair sample_pair(int x, int y) {
    const int left = x >> 1;
    const int right = (x + 1) >> 1;
    const int top = y >> 1;
    const int bottom = (y + 1) >> 1;
    if (((left ^ top) & 1) != 0) return {plane_sample(left, top), plane_sample(right, bottom)};
    return {plane_sample(right, top), plane_sample(left, bottom)};
}

constexpr auto kSamplePairs = [] {
    std::array<std::array<SamplePair, 2 * kMaxOffset + 1>, 2 * kMaxOffset + 1> pairs{};
    for (int y = -kMaxOffset; y <= kMaxOffset; ++y) {
        for (int x = -kMaxOffset; x <= kMaxOffset; ++x) pairs[y + kMaxOffset][x + kMaxOffset] = sample_pair(x, y);
    }
    return pairs;
}();

constexpr const SamplePair& samples_at(Offset offset) {
    return kSamplePairs[offset.y + kMaxOffset][offset.x + kMaxOffset];
}

// A partition's first sample in the cached planes, or null when they do not cover it at this whole-sample motion.
const std::uint8_t* cached_planes(const HalfpelCache& cache, const Motion& whole, const PartitionBlock& block) {
    const int x = block.x() + whole.mv.x - cache.made_for.mv.x;
    const int y = block.y() + whole.mv.y - cache.made_for.mv.y;
    if (whole.ref != cache.made_for.ref || x < -kCacheMargin || x + block.width() > kMbSize + kCacheMargin || y < 0 ||
        y + block.height() > kMbSize) {
        return nullptr;
    }
    return &cache.planes[kPlanesOrigin + kCacheMargin + y * kHalfpelStride + x];
}

template <bool kSatd>
class Refinement {
public:
    Refinement(MbEncoder& mb, int list, const PartitionBlock& block)
        : mb_(mb),
          list_(list),
          block_(block),
          best_(mb.me.result[list]),
          whole_(best_.motion),
          predicted_(mb.me.mvp_table[list][whole_.ref]),
          source_(&mb.source.y[block.luma_offset()]),
          reference_(luma_block_in(mb, mb.reference(list, whole_.ref).ref_luma, block, whole_.mv.x, whole_.mv.y)),
          sad_(mb.kernel_table->sad[block.luma_kernels()]),
          satd_(mb.kernel_table->satd[block.luma_kernels()]),
          screen_share_(mb.params.settings.InsaneRDO != 0 ? kThoroughScreenShare : kScreenShare),
          least_sad_(best_.dist),
          best_chroma_(&mb.pred.chroma_by_list[list][0]),
          trial_chroma_(&mb.pred.chroma_by_list[list][1]) {}

    void run() {
        start_at_whole_sample();
        if (worth_refining()) {
            prepare_planes();
            try_square<kHalfStep>();
            if (mb_.switches.sub_pel_mode > 1) try_square<kQuarterStep>();
        }
        write_prediction();
        const bool measures_chroma = kSatd && mb_.switches.hadamard_chroma;
        mb_.pred.refined_chroma[list_] = measures_chroma ? best_chroma_ : nullptr;
    }

private:
    Motion motion_at(Offset offset) const {
        return {make_vector(4 * whole_.mv.x + offset.x, 4 * whole_.mv.y + offset.y), whole_.ref};
    }

    int rate_of(const Motion& motion) const { return mb_.lambdas.mode_lambda * motion_bits(motion, predicted_); }

    // Adds the chroma planes to a luma SATD for as long as the sum stays below `limit`, predicting them into the pair
    // of the trial point.
    int with_chroma(int dist, const Motion& motion, int limit) {
        if (!mb_.switches.hadamard_chroma) return dist;
        for (int plane = kCb; plane <= kCr && dist < limit; ++plane) {
            ChromaBlock& prediction = (*trial_chroma_)[plane];
            mc_chroma_block(mb_, prediction, motion, list_, plane, block_, ChromaUse::Cost);
            dist += chroma_distortion(mb_, prediction, plane, block_);
        }
        return dist;
    }

    void keep_trial_chroma() { std::swap(best_chroma_, trial_chroma_); }

    void start_at_whole_sample() {
        best_.motion = motion_at({});
        best_.rate = rate_of(best_.motion);
        if constexpr (kSatd) {
            const int luma = satd_.strided(source_, reference_, kMbSize, mb_.position.luma_stride, block_.height());
            best_.dist = with_chroma(luma, best_.motion, kNoCost);
            keep_trial_chroma();
        }
    }

    bool worth_refining() const {
        return mb_.switches.sub_pel_mode > 0 &&
               mb_.me.search.window.holds(whole_.mv.x, whole_.mv.y, kInterpolationMargin) &&
               best_.cost() > mb_.lambdas.early_stop_cost[block_.size()];
    }

    void prepare_planes() {
        const auto halfpel_planes = mb_.kernel_table->halfpel_planes;
        const Stride stride = mb_.position.luma_stride;
        HalfpelCache& cache = mb_.me.halfpel_cache[list_];
        if (block_.size() == kSizeWhole) {
            halfpel_planes(reference_ - kCacheMargin, cache.planes.data(), kMbSize + 2 * kCacheMargin, kMbSize, stride);
            cache.made_for = whole_;
        }
        planes_ = cached_planes(cache, whole_, block_);
        if (planes_ != nullptr) return;
        halfpel_planes(reference_, own_planes_.data(), block_.width(), block_.height(), stride);
        planes_ = &own_planes_[kPlanesOrigin];
    }

    template <int kStep>
    int measure(const DistortionKernels& distortion, Offset offset) const {
        const SamplePair& samples = samples_at(offset);
        const std::uint8_t* first = planes_ + samples.first;
        if (kStep == kHalfStep) return distortion.strided(source_, first, kMbSize, kHalfpelStride, block_.height());
        return distortion.averaged(source_, first, planes_ + samples.second, kMbSize, kHalfpelStride, block_.height());
    }

    template <int kStep>
    void try_point(const Point& point) {
        const Motion motion = motion_at(point.offset);
        const int rate = rate_of(motion);
        const int dist =
            kSatd ? with_chroma(measure<kStep>(satd_, point.offset), motion, best_.cost() - rate) : point.sad;
        if (dist + rate >= best_.cost()) return;
        best_ = {motion, dist, rate};
        best_offset_ = point.offset;
        if constexpr (kSatd) keep_trial_chroma();
    }

    // The screening comes first and does not branch, since no processor can predict which points pass.
    template <int kStep>
    void try_square() {
        std::array<Point, kSquare.size()> passed;
        std::size_t count = 0;
        for (const Offset step : kSquare) {
            const Offset offset = {best_offset_.x + kStep * step.x, best_offset_.y + kStep * step.y};
            const int sad = measure<kStep>(sad_, offset);
            passed[count] = {offset, sad};
            count += !kSatd || sad * screen_share_ < 64 * least_sad_;
            least_sad_ = std::min(least_sad_, sad);
        }
        for (const Point& point : std::span(passed).first(count)) try_point<kStep>(point);
    }

    // A weighted search plane was weighted before its interpolation, so it does not give a decoder's prediction.
    void write_prediction() {
        LumaBlock& buffer = mb_.pred.by_direction[list_];
        if (reference_weight(mb_, list_, whole_.ref).luma_weight_flag) {
            return mc_luma_block(mb_, buffer, best_.motion, list_, block_);
        }
        const CopyKernels& copy = mb_.kernel_table->copy_avg[block_.luma_kernels()];
        std::uint8_t* dst = &buffer[block_.luma_offset()];
        if (planes_ == nullptr)
            return copy.strided(dst, reference_, kMbSize, mb_.position.luma_stride, block_.height());
        const SamplePair& samples = samples_at(best_offset_);
        copy.average(dst, planes_ + samples.first, planes_ + samples.second, kMbSize, kHalfpelStride, block_.height());
    }

    MbEncoder& mb_;
    const int list_;
    const PartitionBlock block_;
    ListResult& best_;
    const Motion whole_;  // the search's result, in whole samples
    const MotionVector predicted_;
    const std::uint8_t* const source_;
    const std::uint8_t* const reference_;  // the block at `whole_` in the search plane
    const DistortionKernels& sad_;
    const DistortionKernels& satd_;
    const int screen_share_;
    int least_sad_;
    Offset best_offset_;
    const std::uint8_t* planes_ = nullptr;  // the block at `whole_` in the half-sample planes, once there are any
    HalfpelBuffer own_planes_;
    ChromaPair<ChromaBlock>* best_chroma_;   // the chroma of `best_`, in one of the list's pairs
    ChromaPair<ChromaBlock>* trial_chroma_;  // that of the point being measured, in the other
};

}  // namespace

void subpel_refine_sad(MbEncoder& mb, int list, const PartitionBlock& block) {
    Refinement<false>(mb, list, block).run();
}

void subpel_refine_satd(MbEncoder& mb, int list, const PartitionBlock& block) {
    Refinement<true>(mb, list, block).run();
}

}  // namespace trelvideo
