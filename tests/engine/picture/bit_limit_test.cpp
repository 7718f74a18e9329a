#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>

#include "engine/gop/dpb.h"
#include "engine/picture/picture_coder.h"
#include "engine/pipeline_fixture.h"

namespace trelvideo {
namespace {

constexpr int kMbBitLimit = 3072 + 128;  // H.264 A.3.1

// Flat but for noise in one column of the second slice, which at QP 0 takes far more bits than the limit.
int noisy_column(int x, int y) {
    const bool noisy = x / kMbSize == 2 && y >= 96;
    return noisy ? noise_luma(1)(x, y) % 2 * 255 : 128;
}

void expect_limit_holds(const PictureCoder& coder, const CodingPicture& picture) {
    const SliceContext& slice = coder.slices[1];
    EXPECT_THAT(slice.mb_bits, testing::Each(testing::Le(kMbBitLimit)));

    // The counts are those of the last run: apart from its header and its end they are the whole slice.
    const int counted = std::accumulate(slice.mb_bits.begin(), slice.mb_bits.end(), 0);
    EXPECT_NEAR(bitwriter_bit_count(slice.entropy.writer), counted, 100);
    EXPECT_NEAR(slice.entropy.stats.header_bits + slice.entropy.stats.residual_bits, counted, 100);

    // Only the noise pays, and no more than it has to.
    EXPECT_GT(*std::ranges::max_element(slice.mb_bits), kMbBitLimit * 3 / 4);
    EXPECT_GT(picture.max_qp, 0);
    const std::vector<std::int8_t>& qps = coder.aq_maps.qp_map;
    for (std::size_t i = 0; i < qps.size(); ++i) EXPECT_TRUE(qps[i] == 0 || i % 4 == 2) << "entry " << i;
}

TEST(MacroblockBitLimit, HoldsByRaisingTheQpOfTheMacroblocksAboveIt) {
    for (const int structure : {kProgressive, kFieldPictures, kMbaff}) {
        for (const int entropy : {kCavlc, kCabac}) {
            SCOPED_TRACE(testing::Message() << "structure " << structure << ", entropy coder " << entropy);
            const auto finest_qp = [&](EncoderSettings& s) {
                s.RCMode = kFixedQp;
                s.QuantI = s.QuantP = 0;
                s.SliceArgument = 2;
                s.InterlaceMode = structure;
                s.EntropyMode = entropy;
            };
            QueueFixture stream(params_with(finest_qp, 64, 128));
            Dpb dpb(stream.params);
            PictureCoder coder(stream.context, stream.rate_control, 2);
            stream.code = [&](CodingPicture& picture) {
                DpbEntry& recon = dpb_begin_picture(dpb, picture.flags);
                dpb_prepare_picture(dpb, recon, picture);
                encode_picture(coder, picture, recon, nullptr, {});
                dpb_end_picture(dpb, recon);
                expect_limit_holds(coder, picture);
            };
            stream.put(noisy_column);
            stream.flush();
            EXPECT_FALSE(stream.pictures.empty());
        }
    }
}

}  // namespace
}  // namespace trelvideo
