#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "colour/converters.h"
#include "colour/mmx_pixels.h"
#include "kernels/kernel_table.h"

// The walk that all converters of packed frames share: a frame is converted in passes over one or two lines, a pass in
// steps of 16 pixels and a tail. The arithmetic comes from a `Format`, which has
//
//   kPixelBytes
//   LineGroup read_group(const std::uint8_t* pixels)
//   ChromaLanes block_chroma(ChromaLanes a, ChromaLanes b)  from the terms of two lines, for 4:2:0
//   ChromaLanes line_chroma(ChromaLanes terms)              from those of one line, for 4:2:2
//
// and the two levels differ only in how they move memory.

namespace trelvideo {

// One group of one line.
struct LineGroup {
    Lanes64 luma;       // eight finished samples
    ChromaLanes terms;  // what each pixel pair contributes to its chroma samples
};

// Which lines share a chroma row.
enum class ChromaScan {
    Progressive,  // 2k and 2k + 1
    Field,        // 4k + f and 4k + f + 2
    EveryLine,    // none: 4:2:2, where line b is the only line of a pass
};

struct OutputRows {
    std::uint8_t* luma_a;
    std::uint8_t* luma_b;
    std::uint8_t* cb;
    std::uint8_t* cr;

    OutputRows from_pixel(int x) const { return {luma_a + x, luma_b + x, cb + (x >> 1), cr + (x >> 1)}; }
};

template <class Format>
struct SourceLines {
    const std::uint8_t* line_a;
    const std::uint8_t* line_b;

    SourceLines from_pixel(int x) const { return {line_a + x * Format::kPixelBytes, line_b + x * Format::kPixelBytes}; }
};

// The output of one step on its way to the planes: luma of line a apart, the rest as a record.
using StepLuma = std::array<std::uint8_t, kStepPixels>;
inline constexpr int kRecordCb = kStepPixels;
inline constexpr int kRecordCr = kRecordCb + kStepPixels / 2;
inline constexpr int kRecordBytes = 2 * kStepPixels;

inline OutputRows staged_output(StepLuma& luma_a, std::uint8_t* record) {
    return {luma_a.data(), record, record + kRecordCb, record + kRecordCr};
}

template <class Format, ChromaScan Scan>
[[gnu::flatten]] inline void convert_group(SourceLines<Format> in, OutputRows out) {
    const LineGroup b = Format::read_group(in.line_b);
    store(out.luma_b, b.luma);
    ChromaLanes chroma;
    if constexpr (Scan == ChromaScan::EveryLine) {
        chroma = Format::line_chroma(b.terms);
    } else {
        const LineGroup a = Format::read_group(in.line_a);
        store(out.luma_a, a.luma);
        chroma = Format::block_chroma(a.terms, b.terms);
    }
    store_clipped(out.cb, chroma.cb);
    store_clipped(out.cr, chroma.cr);
}

template <class Format, ChromaScan Scan>
[[gnu::always_inline]] inline void convert_step(SourceLines<Format> in, OutputRows out) {
    for (int x = 0; x < kStepPixels; x += kGroupPixels) {
        convert_group<Format, Scan>(in.from_pixel(x), out.from_pixel(x));
    }
}

// Converts a whole step, which must be readable, and keeps its first `pixels` pixels.
template <class Format, ChromaScan Scan>
void convert_tail(SourceLines<Format> in, OutputRows out, int pixels) {
    StepLuma luma_a;
    std::array<std::uint8_t, kRecordBytes> record;
    const OutputRows staged = staged_output(luma_a, record.data());
    convert_step<Format, Scan>(in, staged);
    if constexpr (Scan != ChromaScan::EveryLine) std::memcpy(out.luma_a, staged.luma_a, pixels);
    std::memcpy(out.luma_b, staged.luma_b, pixels);
    std::memcpy(out.cb, staged.cb, pixels / 2);
    std::memcpy(out.cr, staged.cr, pixels / 2);
}

// Converts straight from the host's lines into the planes.
template <class Format, ChromaScan Scan>
class MmxLevel {
public:
    void convert_pass(SourceLines<Format> in, OutputRows out, int width) {
        int x = 0;
        for (; width - x >= kStepPixels; x += kStepPixels) {
            convert_step<Format, Scan>(in.from_pixel(x), out.from_pixel(x));
        }
        if (x == width) return;

        const SourceLines<Format> rest = in.from_pixel(x);
        std::memcpy(tail_a_.data(), rest.line_a, (width - x) * Format::kPixelBytes);
        std::memcpy(tail_b_.data(), rest.line_b, (width - x) * Format::kPixelBytes);
        convert_tail<Format, Scan>({tail_a_.data(), tail_b_.data()}, out.from_pixel(x), width - x);
    }

    void finish() { simd_state_reset(); }

private:
    using StepLine = std::array<std::uint8_t, kStepPixels * Format::kPixelBytes>;

    StepLine tail_a_{};
    StepLine tail_b_{};
};

// Keeps frame and planes out of the caches: converts from prefetched copies of the lines, and streams the output to
// one plane row at a time.
template <class Format, ChromaScan Scan>
class SseLevel {
public:
    void convert_pass(SourceLines<Format> in, OutputRows out, int width) {
        for (int x = 0; x < width; x += kStripPixels) {
            convert_strip(in.from_pixel(x), out.from_pixel(x), std::min(width - x, kStripPixels));
        }
    }

    void finish() {
        _mm_sfence();
        simd_state_reset();
    }

private:
    static constexpr int kLines = Scan == ChromaScan::EveryLine ? 1 : 2;
    static constexpr int kHeadBytes = 2 * kRecordBytes;
    static constexpr int kStepBytes = kStepPixels * Format::kPixelBytes;
    static_assert(kRecordBytes <= kStepBytes, "the records must not overtake the pixels still to be read");

    static void stream_8(std::uint8_t* dst, const std::uint8_t* src) {
        _mm_stream_pi(reinterpret_cast<__m64*>(dst), load<Lanes64>(src));
    }

    static void copy_line(std::uint8_t* copy, const std::uint8_t* line, int bytes) {
        const auto to_boundary = static_cast<int>((0 - reinterpret_cast<std::uintptr_t>(line)) % kPrefetchDistance);
        for (int i = to_boundary; i < bytes; i += kPrefetchDistance) {
            _mm_prefetch(reinterpret_cast<const char*>(line + i), _MM_HINT_NTA);
        }
        std::memcpy(copy, line, bytes);
    }

    SourceLines<Format> copy_lines(SourceLines<Format> in, int bytes) {
        std::uint8_t* copy_a = scratch_.data() + kHeadBytes;
        std::uint8_t* copy_b = copy_a + (kLines - 1) * bytes;
        if constexpr (kLines == 2) copy_line(copy_a, in.line_a, bytes);
        copy_line(copy_b, in.line_b, bytes);
        return {copy_a, copy_b};
    }

    std::uint8_t* record(int step) { return scratch_.data() + step * kRecordBytes; }

    // Sends `Bytes` bytes of each record, from `offset` on, to one row.
    template <int Bytes>
    void stream_records(std::uint8_t* row, int offset, int steps) {
        for (int step = 0; step < steps; ++step) {
            for (int i = 0; i < Bytes; i += 8) stream_8(row + step * Bytes + i, record(step) + offset + i);
        }
    }

    void convert_strip(SourceLines<Format> in, OutputRows out, int width) {
        const SourceLines<Format> copies = copy_lines(in, width * Format::kPixelBytes);
        const int steps = width / kStepPixels;
        for (int step = 0; step < steps; ++step) {
            const int x = step * kStepPixels;
            StepLuma luma_a;
            convert_step<Format, Scan>(copies.from_pixel(x), staged_output(luma_a, record(step)));
            if constexpr (kLines == 2) {
                for (int i = 0; i < kStepPixels; i += 8) stream_8(out.luma_a + x + i, luma_a.data() + i);
            }
        }
        stream_records<kStepPixels>(out.luma_b, 0, steps);
        stream_records<kStepPixels / 2>(out.cb, kRecordCb, steps);
        stream_records<kStepPixels / 2>(out.cr, kRecordCr, steps);

        const int done = steps * kStepPixels;
        if (done < width) convert_tail<Format, Scan>(copies.from_pixel(done), out.from_pixel(done), width - done);
    }

    // The line copies follow a short head. The records start at 0 and grow over pixels that are already converted.
    // A strip with a tail is narrower than kStripPixels, so the tail's whole step stays inside too.
    std::array<std::uint8_t, kHeadBytes + kLines * kStripPixels * Format::kPixelBytes> scratch_{};
};

struct LinePair {
    int a;
    int b;
};

template <ChromaScan Scan>
constexpr int chroma_row_count(int height) {
    if (Scan == ChromaScan::EveryLine) return height;
    return Scan == ChromaScan::Progressive ? height / 2 : height / 4 * 2;
}

template <ChromaScan Scan>
constexpr LinePair lines_of_chroma_row(int row) {
    if (Scan == ChromaScan::EveryLine) return {row, row};
    if (Scan == ChromaScan::Progressive) return {2 * row, 2 * row + 1};
    const int first = 2 * row - row % 2;
    return {first, first + 2};
}

// Converts the whole chroma blocks of a frame and touches nothing else.
template <class Format, ChromaScan Scan, template <class, ChromaScan> class Level>
void converter_body(const ColourConvertRequest& request) {
    const int width = request.width & ~1;
    if (width <= 0) return;

    const Stride chroma_stride = request.luma_stride >> 1;
    Level<Format, Scan> level;
    for (int row = 0; row < chroma_row_count<Scan>(request.height); ++row) {
        const auto [a, b] = lines_of_chroma_row<Scan>(row);
        level.convert_pass({request.src + a * request.src_stride, request.src + b * request.src_stride},
                           {request.dst_y + a * request.luma_stride, request.dst_y + b * request.luma_stride,
                            request.dst_cb + row * chroma_stride, request.dst_cr + row * chroma_stride},
                           width);
    }
    level.finish();
}

struct LevelMembers {
    ColourConverter mmx;
    ColourConverter sse;
};

// There is no plain level: without SSE the MMX member runs, whatever else the processor's flags say.
inline void convert_by_level(const ColourConvertRequest& request, LevelMembers members) {
    (cpu_has(kCpuSse) ? members.sse : members.mmx)(request);
}

inline void convert_by_scan(const ColourConvertRequest& request, LevelMembers progressive, LevelMembers field) {
    convert_by_level(request, request.progressive ? progressive : field);
}

}  // namespace trelvideo
