#pragma once

#include <array>

#include "core/mb_info.h"
#include "core/plane.h"

namespace trelvideo {

inline constexpr int kMaxReferences = 32;  // entries of a reference list

inline constexpr int kLumaLog2WeightDenom = 5;
inline constexpr int kUnitLumaWeight = 1 << kLumaLog2WeightDenom;

// The explicit weights of one reference (H.264 7.3.3.2). Chroma has the denominator 1, so it is only ever offset.
struct PredWeight {
    bool luma_weight_flag = false;
    int luma_weight = kUnitLumaWeight;
    int luma_offset = 0;
    bool chroma_weight_flag = false;
    ChromaPair<int> chroma_weight{1, 1};
    ChromaPair<int> chroma_offset{};
};

using PredWeightTable = PerList<std::array<PredWeight, kMaxReferences>>;

// Clip1(((sample x weight + rounding) >> shift) + offset), H.264 8.4.2.3.2, with values that a stream can carry.
struct SampleWeight {
    int weight;
    int offset;
    int rounding;
    int shift;
};

constexpr SampleWeight luma_sample_weight(int weight, int offset) {
    return {.weight = weight, .offset = offset, .rounding = kUnitLumaWeight / 2, .shift = kLumaLog2WeightDenom};
}

constexpr SampleWeight chroma_sample_weight(int offset) {
    return {.weight = 1, .offset = offset, .rounding = 0, .shift = 0};
}

}  // namespace trelvideo
