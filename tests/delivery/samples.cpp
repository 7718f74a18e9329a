/*
 * Builds the list of sample streams by crossing each coding mode with each toolset. samples()
 * takes the settings of a mode, lets the toolset change them, then picks kernel level and input
 * format by the position in the list. encode() makes the clip anew from the stored content, so a
 * sample holds no pictures.
 */
#include "delivery/samples.h"

#include "streams/coding_modes.h"

namespace trelvideo::test {
namespace {

// Neither dimension is a multiple of 16, so the last macroblock column and row are only partly
// covered: 90 = 5 * 16 + 10 and 70 = 4 * 16 + 6.
constexpr int kWidth = 90;
constexpr int kHeight = 70;
constexpr int kFrames = 9;

using S = trelVideoSettings;

struct Toolset {
    const char* name;
    Content content;
    void (*apply)(S& settings);
};

constexpr auto kToolsets = std::to_array<Toolset>({
    {"Pyramid", Content::Motion, [](S& s) { use_b_pictures(s, 3, BPictures::Pyramid); }},
    {"Fade", Content::Fade, [](S& s) { s.adaptive_b_frames = 1; }},
    {"CutInSlices", Content::Cut, [](S& s) { s.slice_arg = 2; }},
    {"Masking", Content::Interlace,
     [](S& s) {
         s.masking_type = TREL_MASKING_FLATNESS + s.entropy_coding_mode;
         s.masking_strength = 70;
     }},
    {"Grain", Content::Texture,
     [](S& s) {
         s.grain_optimization = 2;
         s.fgo_strength = 60;
         s.denoise_strength_y = s.denoise_strength_c = 30;
     }},
    {"ExactBits", Content::Interlace,
     [](S& s) {
         s.fast_rd_optimization = s.enable_fast_intra_decisions = s.enable_fast_inter_decisions = 0;
         s.num_threads = 2;
     }},
});

// Five levels and eleven formats take turns, so that each toolset and each coding mode meets every level.
constexpr std::array kLevels = {TREL_CPU_PLAIN, TREL_CPU_MMX, TREL_CPU_INTEGER_SSE, TREL_CPU_SSE, TREL_CPU_SSE2};

}  // namespace

Encoded Sample::encode() const {
    return test::encode(settings, make_clip(content, kWidth, kHeight, kFrames), {.format = {fourcc}});
}

std::vector<Sample> samples() {
    std::vector<Sample> all;
    for (const CodingMode& mode : kCodingModes) {
        for (const Toolset& toolset : kToolsets) {
            S settings = mode.settings(kWidth, kHeight);
            toolset.apply(settings);
            // With six toolsets, each one moves on by one level per mode, as 6 % 5 is 1; a number
            // of toolsets divisible by five would tie each to a single level.
            settings.cpu_opt = kLevels[all.size() % kLevels.size()];
            const std::uint32_t fourcc = kInputFourccs[all.size() % kInputFourccs.size()];
            all.push_back({std::string(mode.name) + toolset.name, repaired(settings), toolset.content, fourcc});
        }
    }
    return all;
}

}  // namespace trelvideo::test
