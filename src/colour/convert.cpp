#include "colour/convert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "colour/converters.h"

namespace trelvideo {
namespace {

// Which samples an entry writes.
struct Coverage {
    int columns = 0;         // luma is written in whole multiples of these; 0 when nothing is written
    int rows = 0;            // of a progressive frame
    int field_rows = 0;      // of an interlaced frame
    int chroma_columns = 0;  // luma samples to one of chroma; 0 when chroma is not written
    int chroma_rows = 0;
};
constexpr Coverage kAllLuma{1, 1, 1, 0, 0};
constexpr Coverage kLumaBlocks{2, 2, 2, 0, 0};
constexpr Coverage kAll420{1, 1, 1, 2, 2};
constexpr Coverage kBlocks420{2, 2, 4, 2, 2};
constexpr Coverage kPairs422{2, 1, 1, 2, 1};
constexpr Coverage kAll444{1, 1, 1, 1, 1};

struct TableEntry {
    ColourConverter convert = nullptr;
    Coverage coverage;
};

void convert_nothing(const ColourConvertRequest&) {}

constexpr TableEntry kNone{};
constexpr TableEntry kEmpty{convert_nothing, {}};

constexpr std::size_t kSourceCount = static_cast<std::size_t>(ColourSourceCode::R32c) + 1;
constexpr std::size_t kLayoutCount = static_cast<std::size_t>(ColourOutputLayout::Planar444) + 1;
using ColourConvertTable = std::array<std::array<TableEntry, kLayoutCount>, kSourceCount>;

// A row for each source code and a column for each layout; the columns left out are kNone. Studio-range RGB has no
// 4:2:2 converter and gives 4:2:0 in its place.
constexpr ColourConvertTable kColourConvertTable{{
    {{{convert_planar_to_luma, kAllLuma}, {convert_yv12_to_planar420, kAll420}}},
    {{{convert_planar_to_luma, kAllLuma}, {convert_i420_to_planar420, kAll420}}},
    {{{convert_yuy2_to_luma, kLumaBlocks},
      {convert_yuy2_to_planar420, kBlocks420},
      {convert_yuy2_to_planar422, kPairs422}}},
    {{{convert_yuy2_to_luma, kLumaBlocks},
      {convert_yvyu_to_planar420, kBlocks420},
      {convert_yvyu_to_planar422, kPairs422}}},
    {{{convert_uyvy_to_luma, kLumaBlocks},
      {convert_uyvy_to_planar420, kBlocks420},
      {convert_uyvy_to_planar422, kPairs422}}},
    {{kNone, {convert_vuya_to_planar420, kBlocks420}, {convert_vuya_to_planar422, kPairs422}}},
    {{kEmpty, kEmpty, kEmpty, kEmpty, {convert_packed24_to_planar444, kAll444}}},
    {{kEmpty, kEmpty, kEmpty, kEmpty, {convert_packed32_to_planar444, kAll444}}},
    {{kNone, {convert_bgr3_to_planar420, kBlocks420}, {convert_bgr3_to_planar422, kPairs422}}},
    {{kNone, {convert_bgra_to_planar420, kBlocks420}, {convert_bgra_to_planar422, kPairs422}}},
    {{kNone, {convert_r24c_to_planar420, kBlocks420}, {convert_r24c_to_planar420, kBlocks420}}},
    {{kNone, {convert_r32c_to_planar420, kBlocks420}, {convert_r32c_to_planar420, kBlocks420}}},
}};

// Of the first plane, by source code.
constexpr std::array<int, kSourceCount> kPixelBytes{1, 1, 2, 2, 2, 4, 3, 4, 3, 4, 3, 4};
constexpr int kMaxPixelBytes = 4;

bool is_planar(ColourSourceCode source) {
    return source == ColourSourceCode::Yv12 || source == ColourSourceCode::I420;
}

// The bytes that a frame of so many rows of `room` bytes spans, below its top row and from it on.
RowSpan frame_span(bool planar, bool bottom_up, std::uint64_t room, std::uint64_t rows) {
    if (bottom_up) return {room * (rows - 1), room};
    return {0, room * rows + (planar ? 2 * (rows / 2) * (room / 2) : 0)};
}

const TableEntry& table_entry(ColourSourceCode source, ColourOutputLayout layout) {
    const auto row = static_cast<std::size_t>(source);
    const auto column = static_cast<std::size_t>(layout);
    return row < kSourceCount && column < kLayoutCount ? kColourConvertTable[row][column] : kNone;
}

constexpr int whole_units(int size, int unit) {
    return unit > 0 ? size / unit : 0;
}

constexpr int block_rows(const Coverage& coverage, bool progressive) {
    return progressive ? coverage.rows : coverage.field_rows;
}

// The two lines of a chroma row lie half a block apart. Of the lines below the last whole block, each of the first
// half pairs with the line that far below it, or with itself where the frame ends before; each pair gives one chroma
// row.
constexpr int leftover_pairs(int leftover_lines, int block) {
    return std::min(leftover_lines, block / 2);
}

// The chroma rows that convert_colour and then convert_leftovers write for so many lines.
int completed_chroma_rows(const Coverage& coverage, int lines, bool progressive) {
    const int block = block_rows(coverage, progressive);
    const int whole = whole_units(lines, block) * block;
    return whole_units(whole, coverage.chroma_rows) + leftover_pairs(lines - whole, block);
}

std::uint8_t* offset_plane(std::uint8_t* origin, Stride offset) {
    return origin ? origin + offset : nullptr;
}

// Lines a and b of the frame, a frame of two lines of their own, which are one line when a is b. It gives luma rows
// a and b and one chroma row.
ColourConvertRequest line_pair(const ColourConvertRequest& frame, int a, int b, int chroma_row) {
    const Stride luma_stride = (b - a) * frame.luma_stride;
    return {.dst_y = frame.dst_y + a * frame.luma_stride,
            .dst_cb = offset_plane(frame.dst_cb, chroma_row * frame.chroma_stride),
            .dst_cr = offset_plane(frame.dst_cr, chroma_row * frame.chroma_stride),
            .src = frame.src + a * frame.src_stride,
            .luma_stride = luma_stride,
            .chroma_stride = luma_stride / 2,
            .width = frame.width,
            .height = 2,
            .src_stride = (b - a) * frame.src_stride,
            .progressive = true};
}

void convert_leftover_rows(const TableEntry& entry, const ColourConvertRequest& frame) {
    const int block = block_rows(entry.coverage, frame.progressive);
    if (block < 2) return;
    const int whole = frame.height / block * block;
    const int distance = block / 2;
    for (int line = whole; line < whole + leftover_pairs(frame.height - whole, block); ++line) {
        const int partner = line + distance < frame.height ? line + distance : line;
        entry.convert(line_pair(frame, line, partner, line - whole / 2));
    }
}

void convert_completely(const TableEntry& entry, const ColourConvertRequest& frame) {
    entry.convert(frame);
    convert_leftover_rows(entry, frame);
}

// The last column goes through the entry in strips two pixels wide and this many lines high, a multiple of four that
// keeps the lines of each field together.
constexpr int kStripLines = 64;

// One strip: the last pixel of each line beside its partner, and the planes that the entry makes of them.
struct ColumnStrip {
    int top;
    int lines;
    int pixel_bytes;
    std::array<std::uint8_t, 2 * kMaxPixelBytes * kStripLines> pixels{};
    std::array<std::uint8_t, 2 * kStripLines> luma{};
    ChromaPair<std::array<std::uint8_t, kStripLines>> chroma{};

    ColourConvertRequest request(bool progressive) {
        return {.dst_y = luma.data(),
                .dst_cb = chroma[kCb].data(),
                .dst_cr = chroma[kCr].data(),
                .src = pixels.data(),
                .luma_stride = 2,
                .chroma_stride = 1,
                .width = 2,
                .height = lines,
                .src_stride = 2 * pixel_bytes,
                .progressive = progressive};
    }
};

// `last` is the even index of the last pixel. A pixel of two bytes carries one chroma sample, which the pixel before it
// completes.
void gather_last_pixels(ColumnStrip& strip, const ColourConvertRequest& frame, int last) {
    const int bytes = strip.pixel_bytes;
    const int partner = bytes == 2 ? last - 1 : last;
    for (int line = 0; line < strip.lines; ++line) {
        const std::uint8_t* row = frame.src + (strip.top + line) * frame.src_stride;
        std::memcpy(&strip.pixels[2 * bytes * line], row + last * bytes, bytes);
        std::memcpy(&strip.pixels[2 * bytes * line + bytes], row + partner * bytes, bytes);
    }
}

void store_last_column(const ColumnStrip& strip, const ColourConvertRequest& frame, const Coverage& coverage,
                       int last) {
    for (int line = 0; line < strip.lines; ++line) {
        frame.dst_y[(strip.top + line) * frame.luma_stride + last] = strip.luma[2 * line];
    }
    if (coverage.chroma_rows == 0) return;
    const int first_row = strip.top / coverage.chroma_rows;
    for (int row = 0; row < completed_chroma_rows(coverage, strip.lines, frame.progressive); ++row) {
        const Stride offset = (first_row + row) * frame.chroma_stride + last / 2;
        frame.dst_cb[offset] = strip.chroma[kCb][row];
        frame.dst_cr[offset] = strip.chroma[kCr][row];
    }
}

void convert_last_column(const TableEntry& entry, int pixel_bytes, const ColourConvertRequest& frame, int last) {
    for (int top = 0; top < frame.height; top += kStripLines) {
        ColumnStrip strip{.top = top, .lines = std::min(kStripLines, frame.height - top), .pixel_bytes = pixel_bytes};
        gather_last_pixels(strip, frame, last);
        convert_completely(entry, strip.request(frame.progressive));
        store_last_column(strip, frame, entry.coverage, last);
    }
}

}  // namespace

bool is_addressable(const std::uint8_t* top, const RowSpan& span) {
    constexpr auto kLargestOffset = static_cast<std::uint64_t>(std::numeric_limits<Stride>::max());
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(top);
    constexpr std::uint64_t kLastAddress = std::numeric_limits<std::uintptr_t>::max();
    return span.below_top + span.from_top <= kLargestOffset && span.below_top <= address &&
           span.from_top - 1 <= kLastAddress - address;
}

bool reads_within_extent(ColourSourceCode source, const std::uint8_t* src, int width, int height, std::int32_t stride) {
    const auto code = static_cast<std::size_t>(source);
    if (code >= kSourceCount || width < 1 || height < 1) return false;
    if (stride == std::numeric_limits<std::int32_t>::min()) return false;
    if (stride < 0 && is_planar(source)) return false;

    const auto room = static_cast<std::uint64_t>(std::abs(stride));
    if (room < static_cast<std::uint64_t>(kPixelBytes[code]) * static_cast<std::uint64_t>(width)) return false;
    return is_addressable(src, frame_span(is_planar(source), stride < 0, room, static_cast<std::uint64_t>(height)));
}

bool convert_colour(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout) {
    const ColourConverter convert = table_entry(source, layout).convert;
    if (convert == nullptr) return false;
    if (request.width > 0 && request.height > 0) convert(request);
    return true;
}

ConvertedSize converted_size(ColourSourceCode source, ColourOutputLayout layout, int width, int height,
                             bool progressive) {
    const Coverage& coverage = table_entry(source, layout).coverage;
    const int rows = progressive ? coverage.rows : coverage.field_rows;
    const int luma_width = whole_units(width, coverage.columns) * coverage.columns;
    const int luma_height = whole_units(height, rows) * rows;
    if (luma_width <= 0 || luma_height <= 0) return {};

    const int chroma_width = whole_units(luma_width, coverage.chroma_columns);
    const int chroma_height = whole_units(luma_height, coverage.chroma_rows);
    if (chroma_width == 0 || chroma_height == 0) return {luma_width, luma_height, 0, 0};
    return {luma_width, luma_height, chroma_width, chroma_height};
}

void convert_leftovers(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout) {
    const ConvertedSize written = converted_size(source, layout, request.width, request.height, request.progressive);
    if (written.luma_width == 0) return;
    const TableEntry& entry = table_entry(source, layout);
    convert_leftover_rows(entry, request);
    if (written.luma_width < request.width) {
        convert_last_column(entry, kPixelBytes[static_cast<std::size_t>(source)], request, written.luma_width);
    }
}

ConvertedSize completed_size(ColourSourceCode source, ColourOutputLayout layout, int width, int height,
                             bool progressive) {
    ConvertedSize size = converted_size(source, layout, width, height, progressive);
    if (size.luma_width == 0) return size;
    if (size.chroma_width > 0) {
        size.chroma_width += width - size.luma_width;
        size.chroma_height = completed_chroma_rows(table_entry(source, layout).coverage, height, progressive);
    }
    size.luma_width = width;
    size.luma_height = height;
    return size;
}

}  // namespace trelvideo
