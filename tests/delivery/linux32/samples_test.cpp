/*
 * Encodes each sample and expects its decoded pictures to match the reconstruction, naming each
 * sample that fails.
 */
#include "delivery/samples.h"

#include <gtest/gtest.h>

#include "support/reconstruction.h"

namespace trelvideo::test {
namespace {

TEST(Samples, DecodeToTheReconstruction) {
    for (const Sample& sample : samples()) EXPECT_TRUE(decodes_to_reconstruction(sample.encode())) << sample.name;
}

}  // namespace
}  // namespace trelvideo::test
