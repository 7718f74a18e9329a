#include "macroblock/prefetch.h"

#include <algorithm>

namespace trelvideo {
namespace {

constexpr int kCacheLine = 64;
constexpr int kSearchedReferences = 2;  // of a list; those further back are seldom read

// The column of cache lines ahead of a macroblock in planes where its side has `kSize` samples. The macroblocks that
// share a cache line share the rows among them. All addresses lie within a plane's padding.
template <int kSize>
class LinesAhead {
public:
    LinesAhead(int x, int y, Stride stride)
        : offset_(y * stride + x + kCacheLine + kSize), stride_(stride), turn_(x / kSize % kTurns) {}

    // The macroblock's own rows, and `margin` more above and below.
    void fetch(const std::uint8_t* plane, int margin = 0) const {
        for (int row = -margin; row < kSize + margin; row += kTurns) {
            __builtin_prefetch(plane + offset_ + (row + turn_) * stride_);
        }
    }

private:
    static constexpr int kTurns = kCacheLine / kSize;

    Stride offset_;
    Stride stride_;
    int turn_;
};

}  // namespace

// Flattened, because the compiler drops calls of functions that do nothing but prefetch.
[[gnu::flatten]] void mb_prefetch(const MbEncoder& mb) {
    const MbPosition& position = mb.position;
    const LinesAhead<kMbSize> luma(position.luma_x, position.luma_y_field, position.luma_stride);
    const LinesAhead<kMbChromaSize> chroma(position.chroma_x, position.luma_y_field / 2, position.chroma_stride);
    const auto fetch = [&](const std::uint8_t* luma_plane, const auto& chroma_planes, int margin) {
        luma.fetch(luma_plane, margin);
        if (!mb.has_chroma) return;
        for (const std::uint8_t* plane : chroma_planes) chroma.fetch(plane, margin / 2);
    };

    fetch(mb.slice->picture->src_luma, mb.slice->picture->src_chroma, 0);
    fetch(mb.slice->recon->luma, mb.slice->recon->chroma, 0);
    for (int list = 0; list < mb.list_count(); ++list) {
        for (int ref = 0; ref < std::min(mb.ref_count[list], kSearchedReferences); ++ref) {
            fetch(mb.reference(list, ref).ref_luma, mb.reference(list, ref).ref_chroma, kMbSize / 2);
        }
    }
}

}  // namespace trelvideo
