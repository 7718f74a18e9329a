/*
 * Builds a kernel table for each "CpuOpt" value and hands out the selected one. The first call of
 * kernels() detects the processor's features and makes all the tables; a selection merely stores
 * an index, so it may come before or after that call.
 */
#include "kernels/kernel_table.h"

#include <algorithm>
#include <atomic>

#include "kernels/analysis_transform.h"
#include "kernels/copy.h"
#include "kernels/deblock_edge.h"
#include "kernels/distortion.h"
#include "kernels/interpolation.h"
#include "kernels/intra_pred.h"
#include "kernels/residual.h"

namespace trelvideo {
namespace {

// The features that each value of "CpuOpt" admits.
constexpr std::array<CpuFlags, 7> kCpuOptMasks = {
    ~CpuFlags{0},
    0,
    kCpuMmx,
    kCpuMmx | kCpuIntegerSse,
    kCpuMmx | kCpuIntegerSse | kCpuSse,
    kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2,
    kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2,
};

using TablesByCpuOpt = std::array<KernelTable, kCpuOptMasks.size()>;

TablesByCpuOpt make_all_tables() {
    const CpuFlags detected = cpu_detect(~CpuFlags{0});
    TablesByCpuOpt tables;
    // A mask can only take features away, so a high "CpuOpt" on an old processor admits none that
    // it lacks.
    std::transform(kCpuOptMasks.begin(), kCpuOptMasks.end(), tables.begin(),
                   [detected](CpuFlags mask) { return make_kernel_table(detected & mask); });
    return tables;
}

// All that a selection changes, so that no thread can see a table half filled.
std::atomic<int> selected_cpu_opt{0};

}  // namespace

KernelTable make_kernel_table(CpuFlags flags) {
    KernelTable table{};
    // Set before the init functions run, as the table is all they are given.
    table.cpu_flags = flags;
    init_copy_weight_kernels(table);
    init_cost_kernels(table);
    init_analysis_transform_kernels(table);
    init_fast_copy(table);
    init_interpolation_kernels(table);
    init_intra_pred_kernels(table);
    init_deblock_kernels(table);
    init_residual_kernels(table);
    return table;
}

void select_cpu_kernels(int cpu_opt) {
    // Out of range values go to the nearest end: -1 selects 0 and 9 selects 6.
    selected_cpu_opt = std::clamp(cpu_opt, 0, static_cast<int>(kCpuOptMasks.size()) - 1);
}

const KernelTable& kernels() {
    // The language makes concurrent first callers wait until the one initialisation is done.
    static const TablesByCpuOpt tables = make_all_tables();
    return tables[selected_cpu_opt];
}

}  // namespace trelvideo
