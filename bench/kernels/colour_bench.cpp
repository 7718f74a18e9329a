/*
 * Times the conversion of a 1080p picture from four packed formats to planar 4:2:0, at two
 * processor levels. A static suite object registers the formats before main() starts, and each
 * becomes a comparison led by a plain copy of the source. All formats share one source and one
 * destination buffer, and the calls run later from closures that hold the request by value.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "colour/convert.h"
#include "kernels/kernel_bench.h"
#include "kernels/kernel_table.h"

namespace trelvideo {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPixels = kWidth * kHeight;
// Sizes the shared buffers for the widest format; the narrower ones use only the front part.
constexpr int kMaxPixelBytes = 4;

constexpr int kCpuOptMmx = 2;
constexpr int kCpuOptSse = 4;

// Both levels against a copy of the source frame, which is the least that reading it can cost.
void add_format(const std::string& name, ColourSourceCode source, int pixel_bytes) {
    // Static, so that the first format allocates the buffers and the others reuse them.
    static const std::uint8_t* const src = bench_samples(kPixels * kMaxPixelBytes);
    static std::uint8_t* const dst = bench_samples(kPixels * kMaxPixelBytes);
    const ColourConvertRequest request{.dst_y = dst,
                                       .dst_cb = dst + kPixels,
                                       .dst_cr = dst + kPixels + kPixels / 4,
                                       .src = src,
                                       .luma_stride = kWidth,
                                       .chroma_stride = kWidth / 2,
                                       .width = kWidth,
                                       .height = kHeight,
                                       .src_stride = kWidth * pixel_bytes};
    const auto convert_at = [=](int cpu_opt) {
        return [=] {
            // The choice of kernels outlasts the call, and the members run interleaved, so each
            // call has to select its own level again.
            select_cpu_kernels(cpu_opt);
            convert_colour(request, source, ColourOutputLayout::Planar420);
        };
    };
    const std::string comparison = name + "_to_planar420_1080p";
    add_member(comparison, "memcpy", Ratio::TimeMultiple, [=] { std::memcpy(dst, src, kPixels * pixel_bytes); });
    add_member(comparison, "mmx", Ratio::TimeMultiple, convert_at(kCpuOptMmx));
    add_member(comparison, "sse", Ratio::TimeMultiple, convert_at(kCpuOptSse));
}

const BenchSuite colour_suite([] {
    add_format("bgra", ColourSourceCode::Bgra, 4);
    add_format("bgr3", ColourSourceCode::Bgr3, 3);
    add_format("vuya", ColourSourceCode::Vuya, 4);
    add_format("yuy2", ColourSourceCode::Yuy2, 2);
});

}  // namespace
}  // namespace trelvideo
