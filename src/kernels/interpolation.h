#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills halfpel_planes, mc_luma8 and mc_chroma for the table's processor features.
void init_interpolation_kernels(KernelTable& table);

// Its steps for the vector levels.
void init_interpolation_kernels_isse(KernelTable& table);
void init_interpolation_kernels_sse2(KernelTable& table);

// Where the six taps of H.264 8.4.2.2.1 begin, relative to the full sample before the half sample.
inline constexpr int kTapsBefore = 2;
inline constexpr int kTaps = 6;

inline constexpr int kLumaPredictionWidth = 8;

// The entries of mc_luma8, by the letters that H.264 figure 8-4 gives their positions.
enum LumaClass : int { kLumaFull, kLumaAc, kLumaB, kLumaDn, kLumaEgpr, kLumaFq, kLumaH, kLumaIk, kLumaJ };

// Where the source position lies in the output of halfpel_planes.
inline constexpr int kHalfpelOrigin = 3 * kHalfpelStride + 1;

}  // namespace trelvideo
