/*
 * Answers what an H.264 level allows, and which level is the first to allow a given need, out of
 * the rows of kLevelLimits. Lookups by level go through find_level, and a level without a row
 * yields a neutral answer (0, false, an empty span or the tick unchanged) instead of an error. The
 * level_for functions try the rows in table order and return 0 when none fits, which or_highest in
 * the level checks turns into a highest level. Limits on rate and buffer are scaled by profile and
 * conformance; the size and rate brackets are built at compile time, so nothing here changes at
 * run time.
 */
#include "api/settings/level_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/plane.h"
#include "engine/params/level_choice.h"
#include "trelvideo/settings.h"

namespace trelvideo {
namespace {

// In macroblocks, and ascending: check_brackets uses the previous entry as the lower bound of a
// bracket, and check_level_size_rate takes a level's last entry as its largest frame. A level's
// max_fs therefore has to be among these sizes.
constexpr std::array kCommonFrameSizes = {48,   99,   150,  300,  330,   396,   660,   792,   1200,  1320,
                                          1350, 1584, 1620, 1900, 3072,  3600,  4800,  5120,  5280,  6336,
                                          7500, 8160, 8192, 8704, 12288, 19200, 21696, 22080, 32768, 36864};

// By profile_id, in thousandths.
constexpr std::array kVclFactors = {1000, 1000, 1000, 1250, 3000, 4000, 4000};
constexpr std::array kNalFactors = {1200, 1200, 1200, 1500, 3600, 4800, 4800};

// Table A-1 gives MaxBR in 1000 bits a second and MaxCPB in 1000 bits; the buffer is limited here in bytes.
constexpr int kBitsPerKilobit = 1000;
constexpr int kBytesPerKilobit = kBitsPerKilobit / 8;

// The result points into kLevelLimits itself, which lets level_frame_rates turn it into an index.
const LevelLimits* find_level(int level) {
    const auto row = std::ranges::find(kLevelLimits, level, &LevelLimits::level_idc);
    return row == kLevelLimits.end() ? nullptr : &*row;
}

// A profile_id outside the known range takes the Baseline factors, which keeps the index within
// the arrays.
int factor(int profile_id, Conformance conformance) {
    const bool known = profile_id >= TREL_PROFILE_BASELINE && profile_id <= TREL_PROFILE_HIGH_444;
    const auto& factors = conformance == Conformance::Vcl ? kVclFactors : kNalFactors;
    return factors[known ? profile_id : TREL_PROFILE_BASELINE];
}

int scaled_rate(int value, int profile_id, Conformance conformance) {
    // The product needs 64 bits: 14000000 at a factor of 1250 passes through 17500000000 before it
    // comes down to 17500000.
    return saturate_to_int((std::int64_t{value} * factor(profile_id, conformance) + 500) / 1000);
}

// Rounded down, because the engine holds the buffer to the limit in bits.
int scaled_buffer(int value, int profile_id, Conformance conformance) {
    // For example, a max_cpb of 175 is 21875 bytes, and a factor of 1250 makes that 27343.75, kept
    // as 27343.
    return saturate_to_int(std::int64_t{value} * factor(profile_id, conformance) / 1000);
}

// Every common size up to the level's largest, except that level 3.1 and the levels above it leave out 150.
constexpr bool lists_size(const LevelLimits& row, int frame_size) {
    constexpr int kOmittedSize = 150;
    constexpr int kFirstLevelWithout = 31;
    return frame_size <= row.max_fs && (frame_size != kOmittedSize || row.level_idc < kFirstLevelWithout);
}

// Only the first `count` entries are filled; the rest stay zero and must not be read as brackets.
struct LevelFrameRates {
    std::array<SizeAndRate, kCommonFrameSizes.size()> entries{};
    std::size_t count = 0;
};

constexpr std::array<LevelFrameRates, kLevelLimits.size()> make_level_frame_rate_table() {
    std::array<LevelFrameRates, kLevelLimits.size()> table{};
    for (std::size_t level = 0; level < kLevelLimits.size(); ++level) {
        const LevelLimits& row = kLevelLimits[level];
        for (const int size : kCommonFrameSizes) {
            if (lists_size(row, size))
                table[level].entries[table[level].count++] = {size, highest_frame_rate(row.max_mbps, size)};
        }
    }
    return table;
}

// In the order of kLevelLimits.
constexpr auto kLevelFrameRateTable = make_level_frame_rate_table();

}  // namespace

bool is_level(int level) {
    return find_level(level) != nullptr;
}

// Bit rates are in bits a second, buffers in bytes. The conformance matters to these two alone.
int level_limit(int profile_id, int level, Limit limit, Conformance conformance) {
    const LevelLimits* row = find_level(level);
    if (row == nullptr) return 0;
    switch (limit) {
        case Limit::BitRate: return scaled_rate(row->max_br * kBitsPerKilobit, profile_id, conformance);
        case Limit::BufferSize: return scaled_buffer(row->max_cpb * kBytesPerKilobit, profile_id, conformance);
        case Limit::Dpb: return row->max_dpb_bytes;
        default: return row->max_vmv_r;
    }
}

// A limit equal to `value` is enough. `value` has 64 bits because the picture buffer a caller asks
// for may exceed an int.
int level_for_limit(int profile_id, Limit limit, std::int64_t value, Conformance conformance) {
    for (const LevelLimits& row : kLevelLimits) {
        if (level_limit(profile_id, row.level_idc, limit, conformance) >= value) return row.level_idc;
    }
    return 0;
}

std::span<const SizeAndRate> level_frame_rates(int level) {
    const LevelLimits* row = find_level(level);
    if (row == nullptr) return {};
    const LevelFrameRates& rates = kLevelFrameRateTable[row - kLevelLimits.data()];
    return std::span(rates.entries).first(rates.count);
}

double level_frame_rate_for_size(int level, int frame_size) {
    const LevelLimits* row = find_level(level);
    if (row == nullptr) return 0;
    // An empty frame counts as one macroblock, to avoid dividing by zero. Before the cap, a
    // max_mbps of 108000 gives 3600 macroblocks 30 frames a second.
    return capped_frame_rate(static_cast<double>(row->max_mbps) / std::max(frame_size, 1));
}

// A time base without a positive term is reported with the ranges of its fields and carries no rate to hold here.
bool level_admits_rate(int level, int frame_size, int time_scale, int num_units_in_tick) {
    const LevelLimits* row = find_level(level);
    if (row == nullptr) return false;
    if (time_scale < 1 || num_units_in_tick < 1) return true;
    // Both tests are needed: a small picture can be far below the macroblock rate and still have
    // too many frames a second.
    return admits_frame_rate(time_scale, num_units_in_tick) &&
           admits_mb_rate(*row, frame_size, time_scale, num_units_in_tick);
}

bool level_admits_picture(int level, const CodedPicture& picture) {
    const LevelLimits* row = find_level(level);
    return row != nullptr && admits_frame(*row, picture.width, picture.height) &&
           level_admits_rate(level, picture.width * picture.height, picture.time_scale, picture.num_units_in_tick);
}

int level_for_picture(const CodedPicture& picture) {
    for (const LevelLimits& row : kLevelLimits) {
        if (level_admits_picture(row.level_idc, picture)) return row.level_idc;
    }
    return 0;
}

int level_max_side(int level) {
    const LevelLimits* row = find_level(level);
    return row == nullptr ? 0 : max_side(*row);
}

int level_tick_within(int level, int frame_size, int time_scale, int num_units_in_tick) {
    const LevelLimits* row = find_level(level);
    if (row == nullptr || time_scale < 1 || num_units_in_tick < 1) return num_units_in_tick;
    // A longer tick means a slower rate, so the larger of the two ticks meets both limits.
    return std::max(tick_within_mb_rate(*row, frame_size, time_scale, num_units_in_tick), shortest_tick(time_scale));
}

// Of an odd height the top field has the extra line.
int mb_rows(int height, int interlace_mode) {
    // With 16-line macroblocks, a height of 720 gives 45 rows when progressive, but 46 otherwise,
    // as it is rounded up to 736 to give both fields whole rows.
    const int pictures = interlace_mode == TREL_INTERLACE_PROGRESSIVE ? 1 : 2;
    return round_up(height, pictures * kMbSize) / kMbSize;
}

int frame_size_in_mbs(int width, int height, int interlace_mode) {
    return round_up(width, kMbSize) / kMbSize * mb_rows(height, interlace_mode);
}

}  // namespace trelvideo
