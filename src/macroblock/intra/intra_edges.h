#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/mb_info.h"
#include "core/plane.h"

namespace trelvideo {

// Where a macroblock lies in its MBAFF pair.
enum class PairPlace { Unpaired, FrameTop, FrameBottom, FieldTop, FieldBottom };

// What intra prediction reads where there is no neighbour.
inline constexpr std::uint8_t kMissingSample = 128;

// The samples along one side of a block, as the intra kernels take them: the corner at index -1, and room up to 23.
class BorderSamples {
public:
    BorderSamples() { samples_.fill(kMissingSample); }

    std::uint8_t* data() { return samples_.data() + kOrigin; }
    const std::uint8_t* data() const { return samples_.data() + kOrigin; }
    std::uint8_t& operator[](int index) { return data()[index]; }
    std::uint8_t operator[](int index) const { return data()[index]; }

private:
    static constexpr int kOrigin = 16;
    alignas(16) std::array<std::uint8_t, 3 * kOrigin> samples_;
};

struct BlockBorder {
    BorderSamples top;
    BorderSamples left;

    void set_corner(std::uint8_t sample) { top[-1] = left[-1] = sample; }
};

// Which neighbours of a block its prediction may read.
struct BorderAvailability {
    bool left;
    bool top;
    bool top_right;
    bool corner;
};

// The edges of finished macroblocks in one plane, as they were before deblocking, which may already have changed the
// picture. Each row worker keeps the last lines of its row, and reads those of the row above behind the wavefront.
template <int kSize>
class EdgeCache {
public:
    explicit EdgeCache(int plane_width);

    // Forgets all samples.
    void reset();

    // `upper` kept the row above, or is this cache itself.
    void begin_row(EdgeCache& upper) { above_ = {upper.line_[0].data(), upper.line_[1].data()}; }

    // The samples around the macroblock at column `x`; `top` goes on for 8 samples to the right of it.
    BlockBorder border(int x, PairPlace place, BorderAvailability available) const;

    // Takes the edges of the packed reconstruction of the macroblock at column `x`.
    void keep(int x, PairPlace place, const std::uint8_t* samples);

private:
    // Each is there once per field parity. Unpaired macroblocks use the first, and frame pairs read the second.
    std::array<std::vector<std::uint8_t>, 2> line_;  // the last line of this row's macroblocks
    std::array<std::uint8_t*, 2> above_{};           // the same of the row above
    std::array<std::uint8_t, 2> corner_{};           // above and left of the next macroblock

    std::array<std::uint8_t, 2 * kSize> left_{};  // the last column of the macroblock or pair before, in frame order
};

struct IntraEdges {
    EdgeCache<kMbSize> luma;
    ChromaPair<EdgeCache<kMbChromaSize>> chroma;
};

}  // namespace trelvideo
