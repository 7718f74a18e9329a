// Every distortion, copy, intra prediction and interpolation slot: the plain member against its definition, and the
// vector members against the plain one.

#include "kernels/kernel_check.h"
#include "kernels/kernel_definitions.h"

namespace trelvideo {
namespace {

// Trials are numbered from 0 to 239, and some calls derive a length or a pattern from the number.
constexpr int kTrials = 240;

// A block at any alignment, whose buffer ends with its last sample.
struct Area {
    Area(KernelTrial& trial, int width, int height, Stride row_stride) : stride(row_stride) {
        const int misalignment = trial.between(0, 15);
        // The last row takes its width and not a full stride, so a read past the block leaves the
        // buffer. A height of 0 still gets one row, which keeps the size from going negative.
        samples = trial.input(misalignment + std::max(height - 1, 0) * stride + width) + misalignment;
    }

    Area(KernelTrial& trial, int width, int height) : Area(trial, width, height, width + trial.between(0, 20)) {}

    Stride stride;
    std::uint8_t* samples;
};

// Heights include 0, and for SSD the even ones that the quality statistics pass.
template <DistortionRow KernelTable::*Row>
void call_distortion(const KernelTable& table, KernelTrial& trial, int index) {
    const DistortionKernels& kernel = (table.*Row)[index];
    const int width = 4 << index;
    const int height = Row == &KernelTable::ssd ? 2 * trial.between(0, 16) : 4 * trial.between(0, 8);
    // The second reference takes the stride of the first, because the averaged member has one
    // stride for both.
    const Area cur(trial, width, height), ref1(trial, width, height), ref2(trial, width, height, ref1.stride);
    const std::uint8_t* packed = trial.input(width * width);
    trial.record(kernel.packed(packed, trial.input(width * width)));
    trial.record(kernel.strided(cur.samples, ref1.samples, cur.stride, ref1.stride, height));
    trial.record(kernel.averaged(cur.samples, ref1.samples, ref2.samples, cur.stride, ref1.stride, height));
}

void call_me_sad(const KernelTable& table, KernelTrial& trial, int index) {
    // Entries 0 to 3 are 8x8, 8x16, 16x8 and 16x16, width first.
    const int width = 8 << index / 2, height = 8 << index % 2;
    const Area cur(trial, width, height, kMbSize), ref(trial, width, height);
    trial.record(table.me_sad[index](cur.samples, ref.samples, ref.stride, trial.output<std::uint16_t>(kPartCount)));
}

void call_mad(const KernelTable& table, KernelTrial& trial, int index) {
    trial.record(table.mad_16x16[index](trial.input(kMbSize * kMbSize)));
}

void call_row_abs_dev(const KernelTable& table, KernelTrial& trial, int) {
    // Lengths are multiples of 8 up to 720. Half of the trials use a centre of 0, the others one
    // from the whole sample range.
    const int count = 8 * trial.between(1, 90), centre = trial.flip() ? 0 : trial.between(0, 255);
    trial.record(table.row_abs_dev(Area(trial, count, 1).samples, centre, count));
}

void call_copy_avg(const KernelTable& table, KernelTrial& trial, int index) {
    const CopyKernels& kernel = table.copy_avg[index];
    const int width = 4 << index, height = 4 * trial.between(1, 4), stride = 16 * trial.between(1, 2);
    const Area first(trial, width, height), second(trial, width, height, first.stride);
    const std::uint8_t* packed = trial.input(width * width);
    kernel.packed(trial.output(width * width), packed);
    kernel.strided(trial.output(height * stride), first.samples, stride, first.stride, height);
    kernel.average(trial.output(height * stride), first.samples, second.samples, stride, first.stride, height);

    // The destination is also the first source here, so a member may not write a sample before it
    // has read it.
    std::uint8_t* in_place = trial.output(height * stride);
    kernel.average(in_place, in_place, trial.input(height * stride), stride, stride, height);
}

SampleWeight any_weight(KernelTrial& trial, int lowest) {
    const int shift = trial.between(0, 7);
    // Half of the weights are drawn from the range, and the rest are split between its two ends,
    // where overflow would show first.
    const int weight = trial.flip() ? trial.between(lowest, 127) : trial.flip() ? lowest : 127;
    // The rounding term is half the divisor: 16 for a shift of 5. Shifting up and then down gives
    // 0 for a shift of 0, where 1 << (shift - 1) would be undefined.
    return {weight, trial.between(-128, 127), (1 << shift) >> 1, shift};
}

void call_weight_block(const KernelTable& table, KernelTrial& trial, int index) {
    const int height = 4 * trial.between(1, 4), stride = trial.between(16, 24);
    const SampleWeight weight = any_weight(trial, -128);
    // The block is weighted in place, so the output buffer provides the source samples as well as
    // taking the result.
    table.weight_block[index](trial.output(height * stride), height, stride, weight);
}

void call_row_weight(const KernelTable& table, KernelTrial& trial, int) {
    const int count = 8 * trial.between(1, 12);
    const SampleWeight weight = any_weight(trial, 0);
    const Area row(trial, count, 1);
    // The destination starts one byte into its buffer, so a member cannot count on an aligned one.
    table.row_weight(row.samples, trial.output(count + 1) + 1, weight, count);
}

void call_fast_copy(const KernelTable& table, KernelTrial& trial, int) {
    // Trial 0 copies nothing, trial 100 copies 200 bytes and trial 239 copies 439, so lengths of
    // many remainders come up.
    const int count = trial.number() + trial.number() % 3 * 100, misalignment = trial.between(0, 15);
    const Area row(trial, count, 1);
    table.fast_copy(trial.output(misalignment + count) + misalignment, row.samples, count);
}

// Indices -1 to 23 of each.
struct Neighbours {
    // The pointers skip one sample to make index -1 valid. Both arrays have the corner there, and
    // it is a single sample of the picture, so the two copies must agree. Output buffers are used
    // because the reference filter has no other place for its result.
    explicit Neighbours(KernelTrial& trial) : top(trial.output(25) + 1), left(trial.output(25) + 1) {
        left[-1] = top[-1];
    }

    std::uint8_t* top;
    std::uint8_t* left;
};

template <auto Row, int Size>
void call_intra(const KernelTable& table, KernelTrial& trial, int mode) {
    const Neighbours neighbours(trial);
    (table.*Row)[mode](trial.output(Size * Size), neighbours.top, neighbours.left);
}

void call_filter_refs(const KernelTable& table, KernelTrial& trial, int available) {
    const Neighbours neighbours(trial);
    // The bits of the entry number are the three availability flags, so the eight entries cover
    // every combination.
    table.intra_pred_8x8_filter_refs(neighbours.top, neighbours.left, available & 1, available & 2, available & 4);
}

// Samples around a block with the margin that the six taps need. One trial in three follows the signs of the taps
// with a few flaws, which drives the centre half sample to its extremes.
Area luma_source(KernelTrial& trial, int width, int height) {
    // Six taps reach two samples before a position and three after it, hence five more in both
    // directions.
    Area area(trial, width + 5, height + 5);
    const bool inverted = trial.flip();
    for (int y = 0; trial.number() % 3 == 0 && y < height + 5; ++y) {
        for (int x = 0; x < width + 5; ++x) {
            // The taps 1, -5, 20, 20, -5, 1 are negative at positions 1 and 4. A sample is white
            // where the product of its row and column taps is positive. The centre sum then
            // reaches (42 * 42 + 10 * 10) * 255 = 475320, far beyond 16 bits, and the inverted
            // pattern gives the negative extreme.
            const bool white = ((x % 3 == 1) == (y % 3 == 1)) != inverted;
            // One sample in 32, on average, keeps its drawn value, which breaks up the pattern.
            if (trial.between(0, 31) != 0) area.samples[y * area.stride + x] = white ? 255 : 0;
        }
    }
    // Moves from the corner of the margin to the first sample of the block.
    area.samples += 2 * area.stride + 2;
    return area;
}

// The columns past width + 1 may differ between levels.
void call_halfpel_planes(const KernelTable& table, KernelTrial& trial, int index) {
    const int width = std::array{8, 16, 18}[index], height = 8 * trial.between(1, 2);
    // The kernel is given the position one row down and one column in, so three samples lie before
    // it in each direction instead of two. That leaves room for half samples to the left of the
    // block and above it.
    const Area source = luma_source(trial, width + 2 + 7, height + 1);
    // Scratch memory, because an output buffer would also compare the columns that are free to
    // differ. The loop below records those that have to agree.
    std::uint8_t* planes = trial.scratch((height + 6) * kHalfpelStride);
    table.halfpel_planes(source.samples + source.stride + 1, planes, width, height, source.stride);
    for (int i = 0; i < (height + 6) * kHalfpelStride; ++i) {
        // The remainder is the column within a plane, which holds as long as kHalfpelStride is a
        // multiple of kHalfpelRight.
        if (i % kHalfpelRight < width + 2) trial.record(planes[i]);
    }
}

void call_mc_luma8(const KernelTable& table, KernelTrial& trial, int index) {
    // Eight columns are written into the left or the right half of a macroblock row, so a write
    // into the other half shows.
    const int height = 4 * trial.between(1, 4), column = 8 * trial.between(0, 1);
    const bool x_flag = trial.flip(), y_flag = trial.flip();
    const Area source = luma_source(trial, 8, height);
    table.mc_luma8[index](trial.output(height * kMbSize) + column, source.samples, height, source.stride, x_flag,
                          y_flag);
}

void call_mc_chroma(const KernelTable& table, KernelTrial& trial, int index) {
    // A fraction of 0 takes a shorter way in the vector members, so it comes up in half of the trials.
    const auto fraction = [&trial] { return trial.flip() ? 0 : trial.between(1, 7); };
    const int height = 4 * trial.between(1, 2), x_fraction = fraction(), y_fraction = fraction();
    // Interpolation between neighbours needs one more column and one more row than the 2, 4 or 8
    // wide block. The area ends there, so reading further leaves the buffer.
    const Area source(trial, (2 << index) + 1, height + 1);
    table.mc_chroma[index](trial.output(height * kMbChromaSize), source.samples, height, source.stride, x_fraction,
                           y_fraction);
}

struct Family {
    const char* name;
    int entries;
    // The entry selects a width, a mode or a set of flags, as the function sees fit, and has to be
    // below the count above.
    void (*call)(const KernelTable& table, KernelTrial& trial, int entry);

    // The call keeps the address of the family, so the family must outlive it.
    KernelCall entry(int index) const {
        return [this, index](const KernelTable& table, KernelTrial& trial) { call(table, trial, index); };
    }
};

// A count that is too low leaves kernels untested, and one that is too high indexes past the
// table.
constexpr Family kFamilies[] = {
    {"sad", 3, call_distortion<&KernelTable::sad>},
    {"ssd", 3, call_distortion<&KernelTable::ssd>},
    {"satd", 3, call_distortion<&KernelTable::satd>},
    {"me_sad", 4, call_me_sad},
    {"mad_16x16", 3, call_mad},
    {"row_abs_dev", 1, call_row_abs_dev},
    {"copy_avg", 3, call_copy_avg},
    {"weight_block", 3, call_weight_block},
    {"row_weight", 1, call_row_weight},
    {"fast_copy", 1, call_fast_copy},
    {"intra_pred_4x4", 9, call_intra<&KernelTable::intra_pred_4x4, 4>},
    {"intra_pred_8x8", 9, call_intra<&KernelTable::intra_pred_8x8, 8>},
    {"intra_pred_16x16", 4, call_intra<&KernelTable::intra_pred_16x16, 16>},
    {"intra_pred_chroma", 4, call_intra<&KernelTable::intra_pred_chroma, 8>},
    {"intra_pred_8x8_filter_refs", 8, call_filter_refs},
    {"halfpel_planes", 3, call_halfpel_planes},
    {"mc_luma8", 9, call_mc_luma8},
    {"mc_chroma", 3, call_mc_chroma},
};

class BlockKernels : public testing::TestWithParam<Family> {};

TEST_P(BlockKernels, PlainMembersFollowTheirDefinition) {
    const KernelTable definitions = make_definition_table();
    for (int index = 0; index < GetParam().entries; ++index) {
        const KernelCall call = GetParam().entry(index);
        for (int trial = 0; trial < kTrials; ++trial) {
            // Both runs get the same trial number and so the same inputs, and differences come
            // from the table alone. The assertion stops at the first one, as later trials would
            // mostly repeat it.
            ASSERT_EQ(run_trial(call, plain_kernels(), trial), run_trial(call, definitions, trial))
                << "entry " << index << ", trial " << trial;
        }
    }
}

TEST_P(BlockKernels, VectorMembersEqualThePlainOnes) {
    for (int index = 0; index < GetParam().entries; ++index) {
        SCOPED_TRACE(testing::Message() << "entry " << index);
        expect_levels_agree(GetParam().entry(index), kTrials);
    }
}

// The names become parts of test names, where googletest accepts letters, digits and underscores
// and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Families, BlockKernels, testing::ValuesIn(kFamilies),
                         [](const auto& family) { return family.param.name; });

// The vector members add magnitudes in 16-bit lanes, so every pattern of full-swing differences must fit.
TEST(Satd, HoldsEverySignPatternOfABlock) {
    // Tracks the largest sum, so that the end of the test can pin down how much room is left in a
    // lane.
    int largest = 0;
    for (int pattern = 0; pattern < 1 << 16; ++pattern) {
        alignas(16) std::array<std::uint8_t, 4 * kMbSize> cur, ref;
        for (int i = 0; i < 4 * kMbSize; ++i) {
            // Bit 4 * row + column of the pattern sets the sample, and the 4x4 block repeats
            // across the 16 columns: samples 17 and 21 both take bit 5. With the reference
            // inverted, the differences are 255 or -255.
            cur[i] = pattern >> (i / kMbSize * 4 + i % 4) & 1 ? 255 : 0;
            ref[i] = 255 - cur[i];
        }
        const auto satd = [&](const KernelTable& table, BlockWidth width) {
            return table.satd[width].strided(cur.data(), ref.data(), kMbSize, kMbSize, 4);
        };
        const int expected = satd(plain_kernels(), kWidth4);
        largest = std::max(largest, expected);
        for (const KernelLevel& level : vector_levels()) {
            const std::array<int, 3> sums = {satd(level.table, kWidth4), satd(level.table, kWidth8),
                                             satd(level.table, kWidth16)};
            simd_state_reset();
            // The wider blocks hold two and four copies of the same 4x4 block, so their sums are
            // exact multiples of its sum.
            ASSERT_EQ(sums, (std::array{expected, 2 * expected, 4 * expected}))
                << level.name << ", pattern " << pattern;
        }
    }
    // One block's sum stays below 32767 and fits a signed 16-bit lane. Four times as much, 108120,
    // does not fit 16 bits at all, so the sums of a 16-wide block cannot be gathered in one such
    // lane.
    EXPECT_EQ(largest, 27030);
}

}  // namespace
}  // namespace trelvideo
