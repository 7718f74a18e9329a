// In a 32-bit address space an offset of 2^31 bytes is no Stride, so a packed preview whose rows lie that far apart
// cannot be written, whatever its top row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "support/session.h"
#include "support/settings.h"

namespace trelvideo::test {
namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr std::uint32_t kHostsOwnFlag = 0x4000;

TEST(Preview, WhoseRowsLieBeyondTheAddressSpaceIsRefused) {
    constexpr std::int32_t kQuarterOfTheAddressSpace = 1 << 30;
    const struct {
        std::int32_t stride;
        int height;
    } cases[] = {{std::numeric_limits<std::int32_t>::min(), 2}, {kQuarterOfTheAddressSpace, 3}};
    for (const auto& [stride, height] : cases) {
        SCOPED_TRACE(testing::Message() << "stride " << stride << ", " << height << " rows");
        std::vector<std::uint8_t> top_row(kWidth * 4);
        PreviewDescriptor descriptor{kWidth, height, TREL_FOURCC_BGRA, kHostsOwnFlag, {}, nullptr, stride};
        descriptor.planes[0] = top_row.data();
        const MessageLog log;
        Session session(fixed_qp_settings(TREL_PROFILE_BASELINE, kWidth, kHeight));
        ASSERT_EQ(session.init(), TREL_OK);
        ASSERT_EQ(session.put(make_clip(Content::Motion, kWidth, kHeight, 1)[0], {{TREL_FRAME_PREVIEW, &descriptor}}),
                  TREL_OK);
        ASSERT_EQ(session.done(), TREL_OK);
        EXPECT_THAT(
            log.lines(Printer::Warning),
            testing::ElementsAre("No encoder preview possible for BGRA outside its extent of |stride| x height bytes"));
        EXPECT_EQ(descriptor.planes[0], nullptr);
        EXPECT_EQ(descriptor.flags, kHostsOwnFlag);
    }
}

}  // namespace
}  // namespace trelvideo::test
