#include "api/settings/level_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/arithmetic.h"
#include "core/plane.h"
#include "trelvideo/settings.h"

namespace trelvideo {
namespace {

struct LevelRow {
    int level;
    int bit_rate;
    int buffer_size;
    int max_dpb;
    int search_range;
    int frame_size;
    int mbs_per_second;
};

// From the lowest level to the highest.
constexpr auto kLevelLimitTable = std::to_array<LevelRow>({
    {10, 64000, 21875, 152064, 63, 99, 1485},
    {TREL_LEVEL_1B, 128000, 43750, 152064, 63, 99, 1485},
    {11, 192000, 62500, 345600, 127, 396, 3000},
    {12, 384000, 125000, 912384, 127, 396, 6000},
    {13, 768000, 250000, 912384, 127, 396, 11880},
    {20, 2000000, 250000, 912384, 127, 396, 11880},
    {21, 4000000, 500000, 1824768, 255, 792, 19800},
    {22, 4000000, 500000, 3110400, 255, 1620, 20250},
    {30, 10000000, 1250000, 3110400, 255, 1620, 40500},
    {31, 14000000, 1750000, 6912000, 511, 3600, 108000},
    {32, 20000000, 2500000, 7864320, 511, 5120, 216000},
    {40, 20000000, 3125000, 12582912, 511, 8192, 245760},
    {41, 50000000, 7812500, 12582912, 511, 8192, 245760},
    {42, 50000000, 7812500, 13369344, 511, 8704, 522240},
    {50, 135000000, 16875000, 42393600, 511, 22080, 589824},
    {kHighestLevel, 240000000, 30000000, 70778880, 511, 36864, 983040},
});

constexpr std::array kCommonFrameSizes = {48,   99,   150,  300,  330,   396,   660,   792,   1200,  1320,
                                          1350, 1584, 1620, 1900, 3072,  3600,  4800,  5120,  5280,  6336,
                                          7500, 8160, 8192, 8704, 12288, 19200, 21696, 22080, 32768, 36864};

// By profile_id, in thousandths.
constexpr std::array kVclFactors = {1000, 1000, 1000, 1250, 3000, 4000, 4000};
constexpr std::array kNalFactors = {1200, 1200, 1200, 1500, 3600, 4800, 4800};

const LevelRow* find_level(int level) {
    const auto row = std::ranges::find(kLevelLimitTable, level, &LevelRow::level);
    return row == kLevelLimitTable.end() ? nullptr : &*row;
}

int factor(int profile_id, Conformance conformance) {
    const bool known = profile_id >= TREL_PROFILE_BASELINE && profile_id <= TREL_PROFILE_HIGH_444;
    const auto& factors = conformance == Conformance::Vcl ? kVclFactors : kNalFactors;
    return factors[known ? profile_id : TREL_PROFILE_BASELINE];
}

int scaled_rate(int value, int profile_id, Conformance conformance) {
    return saturate_to_int((std::int64_t{value} * factor(profile_id, conformance) + 500) / 1000);
}

// Rounded down, because the engine holds the buffer to the limit in bits.
int scaled_buffer(int value, int profile_id, Conformance conformance) {
    return saturate_to_int(std::int64_t{value} * factor(profile_id, conformance) / 1000);
}

// Every common size up to the level's largest, except that level 3.1 and the levels above it leave out 150.
constexpr bool lists_size(const LevelRow& row, int frame_size) {
    constexpr int kOmittedSize = 150;
    constexpr int kFirstLevelWithout = 31;
    return frame_size <= row.frame_size && (frame_size != kOmittedSize || row.level < kFirstLevelWithout);
}

struct LevelFrameRates {
    std::array<SizeAndRate, kCommonFrameSizes.size()> entries{};
    std::size_t count = 0;
};

constexpr std::array<LevelFrameRates, kLevelLimitTable.size()> make_level_frame_rate_table() {
    std::array<LevelFrameRates, kLevelLimitTable.size()> table{};
    for (std::size_t level = 0; level < kLevelLimitTable.size(); ++level) {
        const LevelRow& row = kLevelLimitTable[level];
        for (const int size : kCommonFrameSizes) {
            if (lists_size(row, size))
                table[level].entries[table[level].count++] = {size, highest_frame_rate(row.mbs_per_second, size)};
        }
    }
    return table;
}

// In the order of kLevelLimitTable.
constexpr auto kLevelFrameRateTable = make_level_frame_rate_table();

}  // namespace

bool is_level(int level) {
    return find_level(level) != nullptr;
}

int level_limit(int profile_id, int level, Limit limit, Conformance conformance) {
    const LevelRow* row = find_level(level);
    if (row == nullptr) return 0;
    switch (limit) {
        case Limit::BitRate: return scaled_rate(row->bit_rate, profile_id, conformance);
        case Limit::BufferSize: return scaled_buffer(row->buffer_size, profile_id, conformance);
        case Limit::Dpb: return row->max_dpb;
        default: return row->search_range;
    }
}

int level_for_limit(int profile_id, Limit limit, std::int64_t value, Conformance conformance) {
    for (const LevelRow& row : kLevelLimitTable) {
        if (level_limit(profile_id, row.level, limit, conformance) >= value) return row.level;
    }
    return 0;
}

std::span<const SizeAndRate> level_frame_rates(int level) {
    const LevelRow* row = find_level(level);
    if (row == nullptr) return {};
    const LevelFrameRates& rates = kLevelFrameRateTable[row - kLevelLimitTable.data()];
    return std::span(rates.entries).first(rates.count);
}

double level_frame_rate_for_size(int level, int frame_size) {
    const LevelRow* row = find_level(level);
    if (row == nullptr) return 0;
    const int size = std::max(frame_size, 1);
    const double exact = static_cast<double>(row->mbs_per_second) / size;
    return std::max(std::min(exact, double{kMaxFrameRate}), highest_frame_rate(row->mbs_per_second, size));
}

bool level_admits_size_rate(int level, const SizeAndRate& picture) {
    const LevelRow* row = find_level(level);
    return row != nullptr && picture.frame_size <= row->frame_size &&
           picture.frame_rate <= level_frame_rate_for_size(level, picture.frame_size);
}

int level_for_size_rate(const SizeAndRate& wanted) {
    for (const LevelRow& row : kLevelLimitTable) {
        if (level_admits_size_rate(row.level, wanted)) return row.level;
    }
    return 0;
}

// Of an odd height the top field has the extra line.
int mb_rows(int height, int interlace_mode) {
    const int pictures = interlace_mode == TREL_INTERLACE_PROGRESSIVE ? 1 : 2;
    return round_up(height, pictures * kMbSize) / kMbSize;
}

int frame_size_in_mbs(int width, int height, int interlace_mode) {
    return round_up(width, kMbSize) / kMbSize * mb_rows(height, interlace_mode);
}

}  // namespace trelvideo
