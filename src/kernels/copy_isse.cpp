#include "kernels/copy.h"
#include "kernels/copy_lanes.h"

namespace trelvideo {
namespace {

template <int Width>
void weight_block_isse(std::uint8_t* block, int height, Stride stride, const SampleWeight& weight) {
    const copy_lanes::Weigher<Lanes64> weigh(weight);
    copy_lanes::for_each_run<Width, kLaneBytes<Lanes64>>(height, [=](int x, int y) {
        std::uint8_t* run = block + y * stride + x;
        store(run, weigh(load<Lanes64>(run)));
    });
}

}  // namespace

void init_copy_weight_kernels_isse(KernelTable& table) {
    copy_lanes::fill_table<Lanes64>(table);
    table.weight_block[kWidth8] = weight_block_isse<8>;
    table.weight_block[kWidth16] = weight_block_isse<16>;
}

}  // namespace trelvideo
