/*
 * Checks that an independent decoder arrives at the same pictures as the encoder's previews. A
 * stream is first completed with parameter sets if its type lacks them, then decoded, and judge
 * compares the outcome with the previews. The batch version decodes all streams together and falls
 * back to single decoding for entries with complaints.
 */
#include "support/reconstruction.h"

#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

Bytes with_parameter_sets(const Encoded& encoded) {
    if (encoded.settings.stream_type >= TREL_STREAM_WITH_PARAMETER_SETS) return encoded.stream;
    // The export takes a pointer to settings that are not const, so it gets a copy and the Encoded
    // stays as it was.
    trelVideoSettings settings = encoded.settings;
    Bytes bytes(TREL_PARAMETER_SETS_MAX_SIZE);
    std::uint32_t size = 0;
    EXPECT_EQ(trelVideoGetParSets(nullptr, &settings, bytes.data(), &size), TREL_OK);
    bytes.resize(size);
    bytes.insert(bytes.end(), encoded.stream.begin(), encoded.stream.end());
    return bytes;
}

::testing::AssertionResult frames_match(const Encoded& encoded, const std::vector<Frame>& decoded) {
    // The types are in display order, as the previews are, so the string can be cut into equal
    // pieces by frame. With 6 pictures for 3 frames, each frame has 2, and frame 1 owns characters
    // 2 and 3. The division relies on judge having ruled out an empty list of frames.
    const std::string types = unit_types(in_display_order(encoded.units));
    const std::size_t pictures_per_frame = types.size() / decoded.size();
    for (std::size_t frame = 0; frame < decoded.size(); ++frame) {
        const std::string type = types.substr(frame * pictures_per_frame, pictures_per_frame);
        if (!encoded.settings.calc_quality && type.starts_with('b')) continue;
        const std::string difference = first_difference(encoded.previews[frame], decoded[frame]);
        if (difference.empty()) continue;
        return ::testing::AssertionFailure()
               << "frame " << frame << " (" << type << " of " << types << ") is decoded differently: " << difference;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult judge(const Encoded& encoded, const Decoded& decoded) {
    // The order matters: an empty list of previews must fail here rather than match an empty
    // decode, and equal counts must be established before frames_match indexes both lists with one
    // number. Complaints go before the count so that the decoder's own words are reported.
    if (encoded.previews.empty()) return ::testing::AssertionFailure() << "there is no preview to compare";
    if (!decoded.complaints.empty()) {
        return ::testing::AssertionFailure() << "the decoder complains:\n" << decoded.complaints;
    }
    if (decoded.frames.size() != encoded.previews.size()) {
        return ::testing::AssertionFailure()
               << decoded.frames.size() << " frames are decoded, but " << encoded.previews.size() << " were previewed";
    }
    return frames_match(encoded, decoded.frames);
}

}  // namespace

::testing::AssertionResult decodes_to_reconstruction(const Encoded& encoded) {
    return judge(encoded, try_decode(with_parameter_sets(encoded)));
}

std::vector<::testing::AssertionResult> each_decodes_to_reconstruction(std::span<const Encoded> batch) {
    std::vector<Bytes> streams;
    for (const Encoded& encoded : batch) streams.push_back(with_parameter_sets(encoded));
    const std::vector<Decoded> decoded = try_decode_together(streams);

    // After a complaint each stream is decoded alone, to find which one caused it.
    std::vector<::testing::AssertionResult> results;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // Results keep the order of the batch, one for each stream, so a caller can match them by
        // index.
        results.push_back(judge(batch[i], decoded[i].complaints.empty() ? decoded[i] : try_decode(streams[i])));
    }
    return results;
}

}  // namespace trelvideo::test
