/*
 * Runs the deblocking that is left over once all rows of a picture are coded. The strengths of all
 * such slices are worked out in parallel first, since the filters depend on them. The filters then
 * go slice by slice, with luma and chroma side by side.
 */
#include "engine/picture/deblock_passes.h"

#include <span>

#include "kernels/cpu.h"

namespace trelvideo {
namespace {

std::span<MbInfo> macroblocks_of(const SliceContext& slice) {
    return {slice.pass.picture->mb_info + slice.first_mb, static_cast<std::size_t>(slice.mb_count)};
}

void deblock_pass_strengths(SliceContext& slice) {
    const DeblockParams& params = slice.pass.deblock_params;
    const std::span<MbInfo> macroblocks = macroblocks_of(slice);
    // The picture's first slice has no slice above it. In the others just the first row touches
    // one, and it must be linked before its strengths are computed.
    if (slice.first_mb > 0 && slice.params.settings.DeblockMode == kDeblockAcrossSlices) {
        for (MbInfo& mb : macroblocks.first(slice.mbs_per_row)) deblock_link_across_slices(mb, params);
    }
    for (MbInfo& mb : macroblocks) deblock_mb_strengths(mb, params);
}

void deblock_pass_luma(SliceContext& slice) {
    for (const MbInfo& mb : macroblocks_of(slice)) deblock_filter_luma(slice.pass.deblock_params, mb);
    simd_state_reset();
}

void deblock_pass_chroma(SliceContext& slice) {
    for (const MbInfo& mb : macroblocks_of(slice)) deblock_filter_chroma(slice.pass.deblock_params, mb);
    simd_state_reset();
}

}  // namespace

void run_deblock_passes(std::deque<SliceContext>& slices, JobGroup& jobs) {
    for (SliceContext& slice : slices) {
        if (!slice.deblock_inline) job_group_submit(jobs, make_job<deblock_pass_strengths>(slice));
    }
    // No filter may start before the strengths of all slices are complete.
    job_group_wait(jobs);

    // One slice after another, because a slice's top edge changes the last lines of the slice above.
    for (SliceContext& slice : slices) {
        if (slice.deblock_inline) continue;
        job_group_submit(jobs, make_job<deblock_pass_luma>(slice));
        job_group_submit(jobs, make_job<deblock_pass_chroma>(slice));
        job_group_wait(jobs);
    }
}

}  // namespace trelvideo
