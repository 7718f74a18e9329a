#include "colour/convert.h"

#include <array>
#include <cstddef>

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

const TableEntry& table_entry(ColourSourceCode source, ColourOutputLayout layout) {
    const auto row = static_cast<std::size_t>(source);
    const auto column = static_cast<std::size_t>(layout);
    return row < kSourceCount && column < kLayoutCount ? kColourConvertTable[row][column] : kNone;
}

constexpr int whole_units(int size, int unit) {
    return unit > 0 ? size / unit : 0;
}

}  // namespace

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

}  // namespace trelvideo
