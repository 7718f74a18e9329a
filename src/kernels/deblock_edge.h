#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills the slots of the filters for strengths 1 to 3 (H.264 8.7.2.3) with the best members that `table.cpu_flags`
// admits. No edge filter touches a sample outside p3 to q3 of its own lines.
void init_deblock_kernels(KernelTable& table);
void init_deblock_kernels_isse(KernelTable& table);

// The filters below are plain at every level. Those for strength 4 (H.264 8.7.2.4) ignore tc0.
extern const EdgeFilter deblock_luma_strong_vert_edge_c;
extern const EdgeFilter deblock_luma_strong_horz_edge_c;
extern const EdgeFilter deblock_chroma_strong_vert_edge_c;
extern const EdgeFilter deblock_chroma_strong_horz_edge_c;

// One row of a vertical edge, for the left edge between a frame and a field macroblock.
extern const EdgeFilter deblock_luma_normal_vert_edge_row_c;
extern const EdgeFilter deblock_luma_strong_vert_edge_row_c;
extern const EdgeFilter deblock_chroma_normal_vert_edge_row_c;
extern const EdgeFilter deblock_chroma_strong_vert_edge_row_c;

}  // namespace trelvideo
