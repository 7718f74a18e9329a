/*
 * Compares the residual coding kernels with `ResidualModel`. A `Driver` describes one kernel's
 * area: its width, block size, tables and whether DC levels are coded apart.
 * `expect_members_follow_model` codes an area by the model, then by the plain kernels and those of
 * each vector level, and compares the two `Coded` values member by member. The parameterised tests
 * feed it random areas and areas of extreme residuals, and the tests at the end aim at the
 * transform passes, levels that leave 16 bits and the DC limit.
 */
#include "core/arithmetic.h"
#include "core/encoder_settings.h"
#include "kernels/kernel_check.h"
#include "kernels/residual_model.h"

namespace trelvideo {
namespace {

struct Driver {
    const char* name;
    ResidualCoder KernelTable::*slot;  // null for chroma
    int width;
    int block_size;
    bool separate_dc;
    int tables;

    bool is_chroma() const { return !slot; }
    int blocks() const { return width * width / (block_size * block_size); }
    // Luma areas narrower than 16 leave columns beside them in this stride, which `code_by_kernel`
    // checks for stray writes.
    int reconstruction_stride() const { return is_chroma() ? 8 : 16; }

    // Where a block's sample lies in the area.
    int sample_index(int block, int position) const {
        // Blocks and positions both run row by row. With width 16 and 4x4 blocks, position 6 of
        // block 5 is x = 4 + 2 and y = 4 + 1, so index 5 * 16 + 6 = 86.
        const int per_row = width / block_size;
        return block % per_row * block_size + position % block_size +
               (block / per_row * block_size + position / block_size) * width;
    }

    // googletest finds this by argument lookup, and `PrintToStringParamName` turns the output into
    // the test's name, so a driver's name may hold only letters, digits and underscores.
    friend void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }
};

constexpr Driver kIntra16x16 = {"Intra16x16", &KernelTable::code_residual_intra16x16, 16, 4, true, kIntraTables};
constexpr Driver kIntra8x8 = {"Intra8x8", &KernelTable::code_residual_intra8x8, 8, 8, false, kIntraTables};
constexpr Driver kIntra4x4 = {"Intra4x4", &KernelTable::code_residual_intra4x4, 4, 4, false, kIntraTables};
constexpr Driver kInter8x8 = {"Inter8x8", &KernelTable::code_residual_inter16x16_8x8, 16, 8, false, kInterTables};
constexpr Driver kInter4x4 = {"Inter4x4", &KernelTable::code_residual_inter16x16_4x4, 16, 4, false, kInterTables};
constexpr Driver kChromaInI = {"ChromaInI", nullptr, 8, 4, true, kIntraTables};
constexpr Driver kChromaInP = {"ChromaInP", nullptr, 8, 4, true, kInterTables};

struct Area {
    Values source;
    Values prediction;
    bool cabac = false;
};

struct Coded {
    unsigned result = 0;
    std::uint32_t bits = 0;      // as the candidate has them
    Values dc_levels;            // empty when all are 0
    std::vector<Values> levels;  // of each block in scan order; likewise
    Values reconstruction;
};

// Gives "no levels" a single form. `read_levels` returns an empty list for a block whose bit is
// clear, so a kernel that sets the bit of an all-zero block differs from the model.
Values empty_if_zero(const Values& levels) {
    return std::any_of(levels.begin(), levels.end(), [](int level) { return level != 0; }) ? levels : Values{};
}

// Derives the result and bit mask a kernel must report from the levels alone. `coded.levels` and
// `coded.dc_levels` must be filled in before the call.
void add_summary(const Driver& driver, bool cabac, Coded& coded) {
    unsigned cbp = 0;
    for (int k = 0; k < driver.blocks(); ++k) {
        if (coded.levels[k].empty()) continue;
        const int x = driver.sample_index(k, 0) % driver.width, y = driver.sample_index(k, 0) / driver.width;
        // One bit for each 8x8 quarter: the block at x = 8, y = 8 sets bit 3. Areas 4 or 8 wide
        // can set only bit 0.
        cbp |= 1U << (x / 8 + y / 8 * 2);
        if (driver.is_chroma()) coded.bits |= 8U >> k;
        // `y` is a multiple of 4, so x / 4 + y numbers the 4x4 blocks row by row from the top bit:
        // x = 4, y = 4 gives 0x8000 >> 5. An 8x8 block sets just the bit of its top left 4x4
        // block, and does so only with CABAC.
        if (driver.width == 16 && (driver.block_size == 4 || cabac)) coded.bits |= 0x8000U >> (x / 4 + y);
    }
    // With separate DC, one block with AC levels makes the result 15, whichever quarter it lies
    // in. Chroma replaces this value below.
    coded.result = driver.separate_dc && cbp != 0 ? 15 : cbp;
    if (driver.is_chroma())
        coded.result = (cbp != 0 ? kChromaAcCoded : 0) | (coded.dc_levels.empty() ? 0 : kChromaDcCoded);
}

// Transforms all blocks first, because the separate DC pass needs the DC coefficient of every
// block before the first block can be rebuilt.
Coded code_by_model(const Driver& driver, const Area& area, ResidualModel& model) {
    const int positions = driver.block_size * driver.block_size;
    std::vector<Values> blocks;
    Values dc;
    for (int k = 0; k < driver.blocks(); ++k) {
        Values residual(positions);
        for (int i = 0; i < positions; ++i)
            residual[i] = area.source[driver.sample_index(k, i)] - area.prediction[driver.sample_index(k, i)];
        dc.push_back(blocks.emplace_back(model.forward(residual))[0]);
    }
    Coded coded;
    coded.reconstruction = area.prediction;
    if (driver.separate_dc) coded.dc_levels = empty_if_zero(model.code_dc(dc));
    for (int k = 0; k < driver.blocks(); ++k) {
        // Puts back the DC value as `code_dc` left it. Without separate DC this stores the value
        // the block already had.
        blocks[k][0] = dc[k];
        coded.levels.push_back(empty_if_zero(model.code_block(blocks[k], driver.separate_dc)));
        for (int i = 0; i < positions; ++i) {
            int& sample = coded.reconstruction[driver.sample_index(k, i)];
            // After `code_block`, `blocks[k]` is used as the decoded residual, so it is added to
            // the prediction and clipped to the sample range.
            sample = clip_sample(sample + blocks[k][i]);
        }
    }
    add_summary(driver, area.cabac, coded);
    return coded;
}

// Hands a luma candidate's buffers to the chroma kernel.
unsigned code_chroma(const KernelTable& table, ResidualCandidate& luma, const QuantParams& quant, int plane) {
    ChromaResidualCandidate chroma;
    chroma.source[plane] = luma.source;
    chroma.prediction[plane] = luma.prediction;
    chroma.reconstruction[plane] = luma.reconstruction;
    chroma.dc_levels[plane] = luma.dc_levels;
    chroma.ac_levels[plane] = luma.levels;
    const unsigned result = table.code_residual_chroma(chroma, quant, plane);
    luma.dc_nonzero = chroma.dc_nonzero[plane];
    luma.nonzero_bits = chroma.ac_bits[plane];
    return result;
}

// Reads a block back through the flags the kernel reported, not by looking for nonzero levels, so
// flags and levels are checked against each other.
Values read_levels(const Driver& driver, const ResidualCandidate& candidate, unsigned result, int k, bool cabac) {
    const int count = driver.block_size * driver.block_size;
    const bool by_result = driver.block_size == 8 || driver.blocks() == 1;
    // 8x8 blocks and single-block areas have their flag in `result`, from bit 0 up. The others use
    // `nonzero_bits`, where block 0 has the highest bit: bit 15 of 16 blocks, or bit 3 of the 4 in
    // chroma.
    if (((by_result ? result >> k : candidate.nonzero_bits >> (driver.blocks() - 1 - k)) & 1) == 0) return {};
    Values levels(count);
    // With separate DC the loop starts at 1, so entry 0 stays 0 whatever the buffer holds there.
    for (int i = driver.separate_dc; i < count; ++i) {
        // Without CABAC, the 64 levels of an 8x8 block lie as four interleaved runs of 16. Scan
        // position 5 is the second entry of run 1, at 16 * 1 + 1 = 17.
        levels[i] = candidate.levels[count * k + (count == 64 && !cabac ? 16 * (i % 4) + i / 4 : i)];
    }
    return levels;
}

Coded code_by_kernel(const KernelTable& table, const Driver& driver, const Area& area, const ResidualModel& model) {
    KernelTrial buffers(0);
    const auto packed = [&buffers](const Values& samples) {
        // `copy_backward` returns the start of the copied range, which is the pointer the
        // candidate needs; `std::copy` would return its end.
        return std::copy_backward(samples.begin(), samples.end(), buffers.input(samples.size()) + samples.size());
    };
    ResidualCandidate candidate;
    candidate.source = packed(area.source);
    candidate.prediction = packed(area.prediction);
    const int stride = driver.reconstruction_stride();
    candidate.reconstruction = buffers.scratch(stride * driver.width);
    candidate.dc_levels = buffers.scratch<std::int16_t>(driver.separate_dc ? driver.blocks() : 0);
    candidate.levels = buffers.scratch<std::int16_t>(area.source.size());
    // Starts as true for areas 16 wide, so a kernel that should clear it and does not yields DC
    // levels where the model has an empty list.
    candidate.dc_nonzero = driver.width == 16;
    const Values before(candidate.reconstruction, candidate.reconstruction + stride * driver.width);

    QuantParams quant = model.params(driver.tables);
    quant.cabac = area.cabac;
    // Luma drivers run as in an inter slice even with the intra tables; among the chroma drivers
    // only `kChromaInP` does.
    quant.inter_slice = driver.tables == kInterTables || !driver.is_chroma();
    Coded coded;
    // For chroma, the `tables` value also serves as the plane index.
    coded.result = driver.is_chroma() ? code_chroma(table, candidate, quant, driver.tables)
                                      : (table.*driver.slot)(candidate, quant);
    simd_state_reset();

    coded.bits = candidate.nonzero_bits;
    if (candidate.dc_nonzero) coded.dc_levels.assign(candidate.dc_levels, candidate.dc_levels + driver.blocks());
    for (int k = 0; k < driver.blocks(); ++k)
        coded.levels.push_back(read_levels(driver, candidate, coded.result, k, area.cabac));
    bool beside_intact = true;
    for (int i = 0; i < stride * driver.width; ++i) {
        // Splits each row into the area and the columns beside it. For a 4x4 driver, 4 of 16
        // samples go to the reconstruction and the other 12 must keep their old value.
        if (i % stride < driver.width) coded.reconstruction.push_back(candidate.reconstruction[i]);
        beside_intact &= i % stride < driver.width || candidate.reconstruction[i] == before[i];
    }
    EXPECT_TRUE(beside_intact && buffers.guards_intact());
    return coded;
}

// Holds the members of all levels to the model, and gives the result.
Coded expect_members_follow_model(const Driver& driver, const Area& area, ResidualModel& model) {
    // The model runs once and its output serves all kernel tables. `level` labels a failure with
    // the table that caused it.
    const Coded expected = code_by_model(driver, area, model);
    const auto check = [&](const char* level, const KernelTable& table) {
        const Coded actual = code_by_kernel(table, driver, area, model);
        EXPECT_EQ(actual.result, expected.result) << level;
        EXPECT_EQ(actual.bits, expected.bits) << level;
        EXPECT_EQ(actual.dc_levels, expected.dc_levels) << level;
        EXPECT_EQ(actual.levels, expected.levels) << level;
        EXPECT_EQ(actual.reconstruction, expected.reconstruction) << level;
    };
    check("plain", plain_kernels());
    for (const KernelLevel& level : vector_levels()) check(level.name, level.table);
    return expected;
}

// Unrelated samples, the prediction's negative (full swing, when it is black and white), or small errors in some
// blocks.
Area random_area(const Driver& driver, KernelTrial& trial) {
    // The order of the draws from `trial` decides what a trial number stands for, so reordering
    // them changes every later trial.
    const std::size_t count = driver.width * driver.width;
    const std::uint8_t *source = trial.input(count), *prediction = trial.input(count);
    Area area = {Values(source, source + count), Values(prediction, prediction + count), trial.flip()};
    const int kind = trial.number() % 3, positions = driver.block_size * driver.block_size;
    for (int k = 0; k < driver.blocks() && kind != 0; ++k) {
        // Drawn per block: amplitude 0 makes the source equal to the prediction, so that coded and
        // empty blocks mix in one area. Otherwise it is a power of two from 1 to 128.
        const int amplitude = trial.flip() ? 0 : 1 << trial.between(0, 7);
        for (int i = 0; i < positions; ++i) {
            const int at = driver.sample_index(k, i);
            area.source[at] = kind == 1 ? 255 - area.prediction[at]
                                        : clip_sample(area.prediction[at] + trial.between(-amplitude, amplitude));
        }
    }
    return area;
}

// `is_positive(x, y)` gives the sign of a residual of 255.
template <class Pattern>
Area full_swing_area(const Driver& driver, Pattern is_positive) {
    Area area;
    for (int i = 0; i < driver.width * driver.width; ++i) {
        // The prediction is the opposite extreme, so source 255 gives a residual of 255 and source
        // 0 gives -255.
        area.source.push_back(is_positive(i % driver.width, i / driver.width) ? 255 : 0);
        area.prediction.push_back(255 - area.source.back());
    }
    return area;
}

class ResidualDriver : public testing::TestWithParam<Driver> {};

TEST_P(ResidualDriver, FollowsTheStandardAtEveryQp) {
    constexpr int kTrialsPerQp = 48;
    const Driver& driver = GetParam();
    // The trial number selects the QP too: trial 100 runs at QP 100 / 48 = 2. The loop stops at
    // the first failing trial, and the trace names it.
    for (int number = 0; number < kTrialsPerQp * (kMaxQp + 1) && !HasFailure(); ++number) {
        SCOPED_TRACE(testing::Message() << "trial " << number);
        KernelTrial trial(number);
        ResidualModel model({driver.block_size, number / kTrialsPerQp, trial.between(0, 512), trial.between(0, 30),
                             trial.flip(), trial.flip() ? 2063 : INT16_MAX});
        expect_members_follow_model(driver, random_area(driver, trial), model);
    }
}

TEST_P(ResidualDriver, CodesTheLargestCoefficients) {
    const Driver& driver = GetParam();
    const int n = driver.block_size;
    for (int qp = 0; qp <= kMaxQp && !HasFailure(); ++qp) {
        ResidualModel model({n, qp, 341});
        for (int frequency = 0; frequency < n * n; ++frequency) {
            SCOPED_TRACE(testing::Message() << "QP " << qp << ", frequency " << frequency);
            const auto cosine_is_positive = [n](int f, int i) {
                // Tells whether cos((2i + 1) * f * pi / 2n) is positive, in integers: adding n
                // shifts by a quarter turn, and the division counts half turns. For n = 4 and f =
                // 1 the quotients are 0, 0, 1, 1, hence the signs + + - -.
                return ((2 * (i % n) + 1) * f + n) / (2 * n) % 2 == 0;
            };
            const auto basis = [&](int x, int y) {
                // A residual with the signs of a basis function sums without cancelling, which
                // makes that coefficient as large as it can get. The XOR is false where both
                // cosines agree, so even QPs test the negative extreme and odd QPs the positive
                // one.
                return cosine_is_positive(frequency % n, x) ^ cosine_is_positive(frequency / n, y) ^ (qp % 2 == 1);
            };
            expect_members_follow_model(driver, full_swing_area(driver, basis), model);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ResidualDriver,
                         testing::Values(kIntra16x16, kIntra8x8, kIntra4x4, kInter8x8, kInter4x4, kChromaInI,
                                         kChromaInP),
                         testing::PrintToStringParamName());

// The model takes the forward passes on trust.
TEST(Residual, ForwardPassesMultiplyByTheirBasis) {
    // Row i lists what an impulse at sample i adds to each frequency.
    constexpr std::array<std::array<int, 4>, 4> kColumns4 = {
        {{1, 2, 1, 1}, {1, 1, -1, -2}, {1, -1, -1, 2}, {1, -2, 1, -1}}};
    constexpr std::array<std::array<int, 8>, 4> kFirstColumns8 = {{{8, 12, 8, 10, 8, 6, 4, 3},
                                                                   {8, 10, 4, -3, -8, -12, -8, -6},
                                                                   {8, 6, -4, -12, -8, 3, 8, 10},
                                                                   {8, 3, -8, -6, 8, 10, -4, -12}}};
    for (int i = 0; i < 4; ++i) {
        std::array<int, 4> impulse4{};
        std::array<int, 8> impulse8{}, mirrored{};
        impulse4[i] = 1;
        // The 8-point basis has fractions in eighths, such as 12/8 and 3/8, so an impulse of 8
        // keeps the results whole.
        impulse8[i] = mirrored[7 - i] = 8;
        EXPECT_EQ(ForwardPass{}(impulse4), kColumns4[i]);
        EXPECT_EQ(ForwardPass{}(impulse8), kFirstColumns8[i]);
        mirrored = ForwardPass{}(mirrored);
        // Mirroring the input negates the odd frequencies and keeps the even ones, so four listed
        // columns also cover samples 4 to 7.
        for (int f = 1; f < 8; f += 2) mirrored[f] = -mirrored[f];
        EXPECT_EQ(mirrored, kFirstColumns8[i]);
    }
}

TEST(Residual, WhiteDoesNotWrapToBlack) {
    constexpr const char* kSigns[] = {"++++", "---+", "+---", "+---"};
    // The bounds on x and y also keep the lookup inside `kSigns`. Outside the first block the
    // residual is -255 throughout.
    const Area area = full_swing_area(kInter4x4, [&](int x, int y) { return x < 4 && y < 4 && kSigns[y][x] == '+'; });
    ResidualModel model({4, 50, 200});
    const Coded coded = expect_members_follow_model(kInter4x4, area, model);
    // Proves that the pattern reaches the case under test; otherwise the checks could pass without
    // a dropped level.
    EXPECT_GT(model.dropped_levels(), 0);
    // Source samples are 0 or 255, so a difference of 255 would mean the opposite extreme.
    for (std::size_t i = 0; i < area.source.size(); ++i)
        EXPECT_LT(std::abs(coded.reconstruction[i] - area.source[i]), 255) << i;
}

TEST(Residual, EveryLumaDriverDropsLevelsThatLeave16Bits) {
    const struct {
        Driver driver;
        int qp;
        std::uint64_t signs;  // of every block, row by row from the lowest bit
    } cases[] = {{kIntra16x16, 50, 0xFBD4},
                 {kIntra4x4, 50, 0xFBD4},
                 {kIntra4x4, 50, 0xA221},
                 {kInter4x4, 50, 0xA221},
                 {kIntra8x8, 50, 0xCA562D22A0631146},
                 {kIntra8x8, 51, 0x2415287D01D9C950},
                 {kInter8x8, 50, 0x048D81274670DE80},
                 {kInter8x8, 51, 0xFFD871DD4814D93D}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.driver.name << " at QP " << test.qp);
        const int n = test.driver.block_size;
        ResidualModel model({n, test.qp, 200});
        // Repeats the pattern in all blocks. Bit 0 is the top left sample: 0xFBD4 ends in the
        // digit 4, so its first row is - - + -.
        const auto signs = [&](int x, int y) { return test.signs >> (x % n + y % n * n) & 1; };
        expect_members_follow_model(test.driver, full_swing_area(test.driver, signs), model);
        // The model is new for each case, so a pattern that no longer drops levels cannot hide
        // behind another.
        EXPECT_GT(model.dropped_levels(), 0);
    }
}

TEST(Residual, DcLevelsStopAtTheLimit) {
    // A flat residual of 255 or -255 puts its whole energy into the first DC level. Luma reaches
    // 6528 unless the limit is lower; chroma reaches 3264, so a limit of 6159 leaves it alone and
    // 2063 cuts it.
    const struct {
        Driver driver;
        int limit;
        int level;
    } cases[] = {{kIntra16x16, INT16_MAX, 6528},
                 {kIntra16x16, 6159, 6159},
                 {kIntra16x16, 2063, 2063},
                 {kChromaInI, 6159, 3264},
                 {kChromaInP, 2063, 2063}};
    for (const auto& test : cases) {
        for (const int sign : {1, -1}) {
            ResidualModel model({.size = 4, .qp = 0, .offset = 341, .dc_level_limit = test.limit});
            const Area area = full_swing_area(test.driver, [sign](int, int) { return sign > 0; });
            // The limit must hold for both signs. `at(0)` throws if the levels came back empty.
            EXPECT_EQ(expect_members_follow_model(test.driver, area, model).dc_levels.at(0), sign * test.level);
        }
    }
}

}  // namespace
}  // namespace trelvideo
