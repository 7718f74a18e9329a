#include "bitstream/cabac/cabac_motion.h"

#include <algorithm>
#include <cstdlib>

#include "bitstream/mb_syntax_rules.h"

namespace trelvideo {
namespace {

// ctxIdxOffset of H.264 Table 9-34.
constexpr int kCtxMvdHorizontal = 40;
constexpr int kCtxMvdVertical = 47;
constexpr int kCtxRefIdx = 54;

constexpr int kQuartersPerSide = 2;

BlockPlace left_quarter(const MbInfo& mb, int quarter) {
    return left_block(mb, quarter & 1, quarter >> 1, kQuartersPerSide);
}

BlockPlace upper_quarter(const MbInfo& mb, int quarter) {
    return upper_block(mb, quarter & 1, quarter >> 1, kQuartersPerSide);
}

int quarter_index(const BlockPlace& at) {
    return kQuartersPerSide * at.row + at.col;
}

// H.264 9.3.3.1.1.6. To a frame macroblock, a field neighbour's indices 0 and 1 both mean the first frame.
bool has_later_reference(const MbInfo& mb, const BlockPlace& at, int list) {
    if (!mb_has(at.mb, kMbPartitioned)) return false;
    const int first_frame_indices = at.mb->flags & ~mb.flags & kMbField ? 2 : 1;
    return at.mb->motion[list][quarter_index(at)].ref >= first_frame_indices;
}

template <class Sink>
void cabac_put_ref_idx(Sink& sink, const MbSyntaxWriter& syntax, int list, int quarter) {
    constexpr int kSecondBinIncrement = 4;
    const MbInfo& mb = *syntax.mb;
    const int ref = mb.motion[list][quarter].ref;
    const int increment = has_later_reference(mb, left_quarter(mb, quarter), list) +
                          2 * has_later_reference(mb, upper_quarter(mb, quarter), list);
    cabac_put_decision(sink, (*syntax.contexts)[kCtxRefIdx + increment], ref > 0);
    if (ref > 0) cabac_put_unary(sink, *syntax.contexts, kCtxRefIdx + kSecondBinIncrement, ref - 1);
}

struct MvdMagnitude {
    int x = 0;
    int y = 0;
};

// absMvdCompN of H.264 9.3.3.1.1.7, the vertical one in the rows of the current macroblock.
MvdMagnitude neighbour_mvd(const MbInfo& mb, const BlockPlace& at, int list) {
    if (!at.mb) return {};
    const MotionVector mvd = at.mb->mvd[list][quarter_index(at)];
    const int in_frame_rows = std::abs(mvd.y) << int{mb_has(at.mb, kMbField)};
    return {std::abs(mvd.x), in_frame_rows >> int{mb_has(&mb, kMbField)}};
}

// The bins after the first, for a magnitude of `value` + 1: UEG3 with a prefix of at most 9 bins (H.264 9.3.2.3).
template <class Sink>
void cabac_put_mvd_rest(Sink& sink, CabacState* states, int value) {
    constexpr int kMaxOnes = 8;
    constexpr int kLastState = 3;
    for (int i = 0; i <= std::min(value, kMaxOnes - 1); ++i) {
        cabac_put_decision(sink, states[std::min(i, kLastState)], i < value);
    }
    if (value >= kMaxOnes) cabac_put_exp_golomb(sink, value - kMaxOnes, 3);
}

// `states` are the component's seven: three for the first bin, chosen by the neighbours, and four for the later ones.
template <class Sink>
void cabac_put_mvd_component(Sink& sink, CabacState* states, int neighbour_sum, int mvd) {
    cabac_put_decision(sink, states[(neighbour_sum > 2) + (neighbour_sum > 32)], mvd != 0);
    if (mvd == 0) return;
    cabac_put_mvd_rest(sink, states + 3, std::abs(mvd) - 1);
    cabac_put_bypass(sink, 1, mvd < 0);
}

template <class Sink>
void cabac_put_mvd(Sink& sink, const MbSyntaxWriter& syntax, int list, int quarter) {
    const MbInfo& mb = *syntax.mb;
    CabacContexts& contexts = *syntax.contexts;
    const MvdMagnitude left = neighbour_mvd(mb, left_quarter(mb, quarter), list);
    const MvdMagnitude upper = neighbour_mvd(mb, upper_quarter(mb, quarter), list);
    cabac_put_mvd_component(sink, &contexts[kCtxMvdHorizontal], left.x + upper.x, mb.mvd[list][quarter].x);
    cabac_put_mvd_component(sink, &contexts[kCtxMvdVertical], left.y + upper.y, mb.mvd[list][quarter].y);
}

}  // namespace

template <class Sink>
void cabac_put_inter_pred(Sink& sink, const MbSyntaxWriter& syntax) {
    for_each_motion_element(
        syntax, [&](int list, int quarter) { cabac_put_ref_idx(sink, syntax, list, quarter); },
        [&](int list, int quarter) { cabac_put_mvd(sink, syntax, list, quarter); });
}

template void cabac_put_inter_pred(CabacEngine&, const MbSyntaxWriter&);
template void cabac_put_inter_pred(CabacCounter&, const MbSyntaxWriter&);

}  // namespace trelvideo
