#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "bitstream/cabac/cabac_macroblock.h"
#include "bitstream/cavlc/cavlc_macroblock.h"
#include "bitstream/mb_syntax_rules.h"
#include "bitstream/random_picture.h"
#include "bitstream/slice_entropy.h"
#include "bitstream/slice_header_writer.h"
#include "bitstream/stream_parts.h"
#include "core/chroma_qp.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

constexpr int kSliceQp = 26;
constexpr int kSequences = 25;

struct Format {
    const char* name;
    bool mbaff;
    bool chroma;
};

struct PicturePlan {
    SliceType type;
    int frame_num;
    int poc;
    PerList<int> ref_count;
};

// One, two and three references give the three codings of ref_idx.
constexpr std::array<PicturePlan, 6> kSequence = {{
    {SliceType::I, 0, 0, {0, 0}},
    {SliceType::P, 1, 2, {1, 0}},
    {SliceType::P, 2, 4, {2, 0}},
    {SliceType::P, 3, 10, {3, 0}},
    {SliceType::B, 4, 6, {1, 2}},
    {SliceType::B, 4, 8, {3, 3}},
}};

EncoderParams params_for(const Format& format, bool cabac) {
    EncoderParams params = small_stream_params();
    params.pps.entropy_coding_mode_flag = cabac;
    params.sps.chroma_format_idc = format.chroma;
    params.sps.frame_mbs_only_flag = !format.mbaff;
    params.sps.mb_adaptive_frame_field_flag = format.mbaff;
    if (format.mbaff) params.sps.pic_height_in_map_units_minus1 = 1;
    return params;
}

// Is given the state before a macroblock, with copies of its contexts, then the state after it and its bits.
using MbObserver = std::function<void(MbSyntaxWriter before, const MbSyntaxWriter& after, int bits)>;

void put_macroblocks(SliceEntropy& slice, RandomPicture& picture, const PicturePlan& plan, const MbObserver& observe) {
    slice.syntax.coef = picture.coefficients.data();
    for (MbInfo& mb : picture.mbs) {
        const int fields = mb.flags & kMbField ? 2 : 1;
        CabacContexts contexts = slice.contexts;
        MbSyntaxWriter before = slice.syntax;
        before.contexts = &contexts;
        before.mb = &mb;
        before.ref_count = {fields * plan.ref_count[0], fields * plan.ref_count[1]};
        const int bits = entropy_put_mb(slice, mb, before.ref_count, &mb == &picture.mbs.back());
        if (observe) observe(before, slice.syntax, bits);
    }
    EXPECT_EQ(slice.syntax.coef, picture.coefficients.data() + picture.coefficients.size());
}

Bytes random_stream(const EncoderParams& params, const MbObserver& observe = {}) {
    BitWriter stream;
    append_parameter_sets(stream, params);
    SliceEntropy slice(params, params.mb_geometry.size);
    for (unsigned seed = 0; seed < kSequences * kSequence.size(); ++seed) {
        const PicturePlan& plan = kSequence[seed % kSequence.size()];
        const NalUnitType nal_type = plan.type == SliceType::I ? NalUnitType::IdrSlice : NalUnitType::Slice;
        const int nal_ref_idc = plan.type == SliceType::B ? kNalRefNone : kNalRefPicture;
        SliceHeader header = whole_picture_header(params, plan.type, plan.frame_num, plan.poc);
        header.num_ref_idx_active_override_flag = true;
        header.num_ref_idx_active_minus1 = {plan.ref_count[0] - 1, plan.ref_count[1] - 1};
        RandomPicture picture = random_picture(params, plan.type, plan.ref_count, seed);

        write_slice_header(slice.writer, header, nal_type, nal_ref_idc);
        slice_entropy_begin(slice, plan.type, kSliceQp);
        put_macroblocks(slice, picture, plan, observe);
        slice_entropy_end(slice);
        write_nal_unit(slice.writer, stream, nal_type, nal_ref_idc, slice.min_payload_bytes, true);
    }
    return bytes_of(stream);
}

class RandomMacroblocks : public testing::TestWithParam<Format> {};

// A wrong code, context or neighbour in either coder derails the decoder in that stream alone.
TEST_P(RandomMacroblocks, DecodeAlikeFromCavlcAndCabac) {
    const std::vector<Frame> cavlc = decode(random_stream(params_for(GetParam(), false)));
    const std::vector<Frame> cabac = decode(random_stream(params_for(GetParam(), true)));
    ASSERT_EQ(cavlc.size(), kSequences * kSequence.size());
    ASSERT_EQ(cabac.size(), cavlc.size());
    for (std::size_t i = 0; i < cavlc.size(); ++i) ASSERT_EQ(first_difference(cavlc[i], cabac[i]), "") << "frame " << i;
}

// An I_PCM macroblock is counted as its header and its samples, without the alignment between them, which the slice's
// statistics leave out of the header too.
TEST_P(RandomMacroblocks, CavlcCountsTheBitsThatItWrites) {
    int header_bits = 0;  // of the slice so far
    random_stream(params_for(GetParam(), false), [&](MbSyntaxWriter counting, const MbSyntaxWriter& written, int bits) {
        const MbFlags flags = counting.mb->flags;
        const int counted = cavlc_mb_bits(counting);
        if (!counting.prev) header_bits = 0;
        const int mb_header_bits = std::exchange(header_bits, written.stats->header_bits);
        const int pcm_bits = 8 * pcm_sample_count(*counting.sps);
        const int expected = flags & kMbPcm ? written.stats->header_bits - mb_header_bits + pcm_bits : bits;
        EXPECT_EQ(counted, flags & kMbSkip ? 0 : expected);
        if (flags & kMbPcm) {
            EXPECT_LT(bits - counted, 8);
        }
        EXPECT_EQ(counting.coef, written.coef);
        EXPECT_EQ(counting.last_qp, written.last_qp);
    });
}

TEST_P(RandomMacroblocks, CabacCostFollowsTheWriter) {
    double cost_sum = 0;
    double bit_sum = 0;
    random_stream(params_for(GetParam(), true), [&](MbSyntaxWriter counting, const MbSyntaxWriter& written, int bits) {
        cost_sum += cabac_mb_cost(counting);
        bit_sum += bits;
        EXPECT_TRUE(*counting.contexts == *written.contexts);
    });
    EXPECT_NEAR(cost_sum / bit_sum, 1, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Formats, RandomMacroblocks,
                         testing::Values(Format{"Progressive", false, true}, Format{"Mbaff", true, true},
                                         Format{"Monochrome", false, false}),
                         [](const auto& format) { return format.param.name; });

class RunningQp : public testing::TestWithParam<bool> {};

TEST_P(RunningQp, ReplacesAllThreeQpsOfAMacroblockWithoutADelta) {
    EncoderParams params = params_for({"", false, true}, GetParam());
    params.pps.chroma_qp_index_offset = -2;
    params.pps.second_chroma_qp_index_offset = 3;
    std::array<MbInfo, 3> mbs;
    mbs[0].flags = kMbSkip;
    mbs[1].flags = kMbIntra16x16;
    mbs[1].mb_type = 9;
    mbs[2].flags = kMbInter;
    mbs[2].mb_type = 1;

    SliceEntropy slice(params, 3);
    slice_entropy_begin(slice, SliceType::P, kSliceQp);
    int bits = 0;
    for (int i = 0; i < 3; ++i) {
        store_mb_qp(mbs[i], 10 * (i + 1), params.pps);
        bits += entropy_put_mb(slice, mbs[i], {1, 0}, i == 2);
    }
    EXPECT_EQ(std::tuple(mbs[0].qp, mbs[0].qp_cb, mbs[0].qp_cr), std::tuple(26, 24, 29));
    EXPECT_EQ(std::tuple(mbs[2].qp, mbs[2].qp_cb, mbs[2].qp_cr), std::tuple(20, 18, 23));

    // The statistics take the QPs as they were chosen.
    const SliceStats& stats = slice.stats;
    EXPECT_EQ(std::tuple(stats.min_qp, stats.max_qp, stats.qp_sum), std::tuple(10, 30, 60));
    EXPECT_EQ(std::tuple(stats.intra_mbs, stats.inter_coded_mbs, stats.inter_uncoded_mbs), std::tuple(1, 0, 2));
    EXPECT_EQ(stats.header_bits + stats.residual_bits, bits);
}

INSTANTIATE_TEST_SUITE_P(CavlcAndCabac, RunningQp, testing::Bool());

}  // namespace
}  // namespace trelvideo::test
