#include "macroblock/intra/intra_edges.h"

#include <algorithm>
#include <cstring>

namespace trelvideo {
namespace {

constexpr int kTopRightSamples = 8;

// Where a macroblock finds its edges.
struct EdgeLayout {
    int parity;      // of the line above and the corner
    int first_line;  // in the left column
    int line_step;
};

constexpr EdgeLayout edge_layout(PairPlace place, int size) {
    switch (place) {
        case PairPlace::FrameTop: return {1, 0, 1};
        case PairPlace::FrameBottom: return {1, size, 1};
        case PairPlace::FieldTop: return {0, 0, 2};
        case PairPlace::FieldBottom: return {1, 1, 2};
        case PairPlace::Unpaired: break;
    }
    return {0, 0, 1};
}

}  // namespace

template <int kSize>
EdgeCache<kSize>::EdgeCache(int plane_width) {
    for (auto& line : line_) line.resize(plane_width);
}

template <int kSize>
void EdgeCache<kSize>::reset() {
    for (auto& line : line_) std::fill(line.begin(), line.end(), kMissingSample);
    corner_.fill(kMissingSample);
    left_.fill(kMissingSample);
}

template <int kSize>
BlockBorder EdgeCache<kSize>::border(int x, PairPlace place, BorderAvailability available) const {
    const EdgeLayout layout = edge_layout(place, kSize);
    const std::uint8_t* above = above_[layout.parity] + x;
    BlockBorder border;
    if (available.top) std::memcpy(border.top.data(), above, kSize);
    if (available.top_right) std::memcpy(border.top.data() + kSize, above + kSize, kTopRightSamples);
    if (available.left) {
        for (int line = 0; line < kSize; ++line) border.left[line] = left_[layout.first_line + line * layout.line_step];
    }
    if (available.corner) border.set_corner(corner_[layout.parity]);
    return border;
}

// The corners are saved first, because the lines above may be the very lines that are written here.
template <int kSize>
void EdgeCache<kSize>::keep(int x, PairPlace place, const std::uint8_t* samples) {
    const EdgeLayout layout = edge_layout(place, kSize);
    const int last_column = x + kSize - 1;
    const std::uint8_t* last_line = samples + (kSize - 1) * kSize;
    if (place == PairPlace::FrameTop) {
        // The bottom macroblock borders on this one and on the left pair; the next pair's corner waits in corner_[0].
        corner_ = {above_[1][last_column], left_[kSize - 1]};
        std::memcpy(above_[1] + x, last_line, kSize);
    } else if (place == PairPlace::FrameBottom) {
        corner_ = {above_[0][last_column], corner_[0]};
        std::memcpy(&line_[0][x], last_line - kSize, kSize);
        std::memcpy(&line_[1][x], last_line, kSize);
    } else {
        corner_[layout.parity] = above_[layout.parity][last_column];
        std::memcpy(&line_[layout.parity][x], last_line, kSize);
    }
    for (int line = 0; line < kSize; ++line) {
        left_[layout.first_line + line * layout.line_step] = samples[line * kSize + kSize - 1];
    }
}

template class EdgeCache<kMbSize>;
template class EdgeCache<kMbChromaSize>;

}  // namespace trelvideo
