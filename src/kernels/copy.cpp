/*
 * Plain versions of block copying, averaging and weighting, and the choice between them and the
 * versions for the processor's instruction sets, which the init functions put into the kernel
 * table by cpu_flags.
 */
#include "kernels/copy.h"

#include <cstring>

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

template <int Width>
void copy_packed_c(std::uint8_t* dst, const std::uint8_t* src) {
    // Packed blocks have no gaps between rows, so one copy covers them.
    std::memcpy(dst, src, Width * Width);
}

template <int Width>
void copy_strided_c(std::uint8_t* dst, const std::uint8_t* src, Stride dst_stride, Stride src_stride, int height) {
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * dst_stride, src + y * src_stride, Width);
}

template <int Width>
void average_c(std::uint8_t* dst, const std::uint8_t* src1, const std::uint8_t* src2, Stride dst_stride,
               Stride src_stride, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const Stride at = y * src_stride + x;
            // Halves round up: 10 and 13 give 12.
            dst[y * dst_stride + x] = static_cast<std::uint8_t>((src1[at] + src2[at] + 1) >> 1);
        }
    }
}

template <int Width>
constexpr CopyKernels kCopyKernels = {copy_packed_c<Width>, copy_strided_c<Width>, average_c<Width>};

void row_weight_c(const std::uint8_t* src, std::uint8_t* dst, const SampleWeight& weight, int count) {
    // Binds by position, so it depends on the member order of SampleWeight.
    const auto [factor, offset, rounding, shift] = weight;
    // With factor 40, rounding 16, shift 5 and offset 3, a sample of 100 becomes (4016 >> 5) + 3 =
    // 128.
    for (int i = 0; i < count; ++i) dst[i] = clip_sample(((src[i] * factor + rounding) >> shift) + offset);
}

template <int Width>
void weight_block_c(std::uint8_t* block, int height, Stride stride, const SampleWeight& weight) {
    // Source and destination are the same row, so a row_weight_c that read ahead of its writes
    // would have to allow for that.
    for (int y = 0; y < height; ++y) row_weight_c(block + y * stride, block + y * stride, weight, Width);
}

void fast_copy_c(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    std::memcpy(dst, src, count);
}

}  // namespace

// The plain members go in first, so that slots which the later calls leave alone stay filled.
void init_copy_weight_kernels(KernelTable& table) {
    table.copy_avg = {kCopyKernels<4>, kCopyKernels<8>, kCopyKernels<16>};
    table.weight_block = {weight_block_c<4>, weight_block_c<8>, weight_block_c<16>};
    table.row_weight = row_weight_c;
    if (table.cpu_flags & kCpuIntegerSse) init_copy_weight_kernels_isse(table);
    if (table.cpu_flags & kCpuSse2) init_copy_weight_kernels_sse2(table);
}

void init_fast_copy(KernelTable& table) {
    table.fast_copy = fast_copy_c;
    if (table.cpu_flags & kCpuMmx) table.fast_copy = fast_copy_mmx;
    // The last match wins, so SSE takes precedence over MMX.
    if (table.cpu_flags & kCpuSse) table.fast_copy = fast_copy_sse;
}

}  // namespace trelvideo
