#include "bitstream/cabac/cabac_mb_type.h"

#include <algorithm>

#include "bitstream/mb_syntax_rules.h"

// The bin strings are those of H.264 Tables 9-36 to 9-38, their contexts those of Tables 9-39 and 9-41.
namespace trelvideo {
namespace {

// ctxIdxOffset of H.264 Table 9-34.
constexpr int kCtxMbTypeI = 3;
constexpr int kCtxMbTypeP = 14;
constexpr int kCtxSubMbTypeP = 21;
constexpr int kCtxMbTypeB = 27;
constexpr int kCtxSubMbTypeB = 36;

// mb_type of H.264 Tables 7-11, 7-13 and 7-14. In P and B slices the intra types follow the inter types.
constexpr int kIntraNxNType = 0;
constexpr int kPcmType = 25;
constexpr int kFirstIntraTypeP = 5;
constexpr int kFirstIntraTypeB = 23;

// The ctxIdx of the bins of an intra type.
struct IntraTypeContexts {
    int first;
    int luma;
    std::array<int, 2> chroma;
    std::array<int, 2> mode;
};

constexpr IntraTypeContexts kIntraTypeInI = {kCtxMbTypeI, 6, {7, 8}, {9, 10}};
constexpr IntraTypeContexts kIntraTypeInP = {17, 18, {19, 19}, {20, 20}};
constexpr IntraTypeContexts kIntraTypeInB = {32, 33, {34, 34}, {35, 35}};

// An Intra16x16 type is 1 + its prediction mode + 4 * its chroma pattern, and 12 more with luma AC levels.
template <class Sink>
void put_intra_type(Sink& sink, CabacContexts& contexts, const IntraTypeContexts& ctx, int first_increment, int type) {
    cabac_put_decision(sink, contexts[ctx.first + first_increment], type != kIntraNxNType);
    if (type == kIntraNxNType) return;
    cabac_put_terminate(sink, type == kPcmType);
    if (type == kPcmType) return;

    const int mode = (type - 1) % 4;
    const int chroma_pattern = (type - 1) / 4 % 3;
    cabac_put_decision(sink, contexts[ctx.luma], type > 12);
    cabac_put_decision(sink, contexts[ctx.chroma[0]], chroma_pattern != 0);
    if (chroma_pattern != 0) cabac_put_decision(sink, contexts[ctx.chroma[1]], chroma_pattern == 2);
    cabac_put_decision(sink, contexts[ctx.mode[0]], mode >> 1);
    cabac_put_decision(sink, contexts[ctx.mode[1]], mode & 1);
}

// How many of the two neighbours are available and have none of the flags (H.264 9.3.3.1.1.3).
int neighbours_without(const MbInfo& mb, MbFlags flags) {
    return (mb.left_mb && !(mb.left_mb->flags & flags)) + (mb.top_mb && !(mb.top_mb->flags & flags));
}

template <class Sink>
void put_p_type(Sink& sink, CabacContexts& contexts, const MbInfo& mb, int type) {
    cabac_put_decision(sink, contexts[kCtxMbTypeP], type >= kFirstIntraTypeP);
    if (type >= kFirstIntraTypeP) {
        put_intra_type(sink, contexts, kIntraTypeInP, 0, type - kFirstIntraTypeP);
        return;
    }
    const bool halves = mb.partition == Partition::P16x8 || mb.partition == Partition::P8x16;
    cabac_put_decision(sink, contexts[kCtxMbTypeP + 1], halves);
    cabac_put_decision(sink, contexts[kCtxMbTypeP + 2 + halves],
                       mb.partition == (halves ? Partition::P16x8 : Partition::P8x8));
}

// The first bin is the most significant.
struct BinString {
    std::uint8_t length;
    std::uint8_t bins;

    constexpr bool operator[](int index) const { return bins >> (length - 1 - index) & 1; }
};

// By mb_type; the last is the prefix of all intra types.
constexpr std::array<BinString, kFirstIntraTypeB + 1> kBTypeBins = {{
    {1, 0b0},       {3, 0b100},     {3, 0b101},     {6, 0b110000},  {6, 0b110001},  {6, 0b110010},
    {6, 0b110011},  {6, 0b110100},  {6, 0b110101},  {6, 0b110110},  {6, 0b110111},  {6, 0b111110},
    {7, 0b1110000}, {7, 0b1110001}, {7, 0b1110010}, {7, 0b1110011}, {7, 0b1110100}, {7, 0b1110101},
    {7, 0b1110110}, {7, 0b1110111}, {7, 0b1111000}, {7, 0b1111001}, {6, 0b111111},  {6, 0b111101},
}};

// In mb_type and sub_mb_type of B slices alike, the second bin has the context `second`, a third bin after a 1 the
// next one, and every other later bin the one after that.
template <class Sink>
void put_b_bins(Sink& sink, CabacContexts& contexts, int first, int second, BinString bins) {
    cabac_put_decision(sink, contexts[first], bins[0]);
    if (bins.length == 1) return;
    cabac_put_decision(sink, contexts[second], bins[1]);
    cabac_put_decision(sink, contexts[second + (bins[1] ? 1 : 2)], bins[2]);
    for (int i = 3; i < bins.length; ++i) cabac_put_decision(sink, contexts[second + 2], bins[i]);
}

template <class Sink>
void put_b_type(Sink& sink, CabacContexts& contexts, const MbInfo& mb, int type) {
    const int first = kCtxMbTypeB + neighbours_without(mb, kMbSkip | kMbDirect);
    put_b_bins(sink, contexts, first, kCtxMbTypeB + 3, kBTypeBins[std::min(type, kFirstIntraTypeB)]);
    if (type >= kFirstIntraTypeB) put_intra_type(sink, contexts, kIntraTypeInB, 0, type - kFirstIntraTypeB);
}

template <class Sink>
void cabac_put_sub_mb_type(Sink& sink, CabacContexts& contexts, SubMbType type) {
    constexpr std::array<BinString, 3> kBSubTypeBins = {{{3, 0b100}, {3, 0b101}, {5, 0b11000}}};
    if (type == SubMbType::P_L0_8x8) {
        cabac_put_decision(sink, contexts[kCtxSubMbTypeP], true);
    } else {
        put_b_bins(sink, contexts, kCtxSubMbTypeB, kCtxSubMbTypeB + 1, kBSubTypeBins[static_cast<int>(type) - 1]);
    }
}

}  // namespace

template <class Sink>
void cabac_put_mb_type(Sink& sink, const MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    CabacContexts& contexts = *syntax.contexts;
    const int type = mb_type_value(syntax);
    switch (syntax.slice_type) {
        case SliceType::I:
            put_intra_type(sink, contexts, kIntraTypeInI, neighbours_without(mb, kMbIntraNxN), type);
            break;
        case SliceType::P: put_p_type(sink, contexts, mb, type); break;
        case SliceType::B: put_b_type(sink, contexts, mb, type); break;
    }
    if (!(mb.flags & kMbInter8x8)) return;
    for (int quarter = 0; quarter < 4; ++quarter) cabac_put_sub_mb_type(sink, contexts, sub_mb_type(syntax, quarter));
}

template void cabac_put_mb_type(CabacEngine&, const MbSyntaxWriter&);
template void cabac_put_mb_type(CabacCounter&, const MbSyntaxWriter&);

}  // namespace trelvideo
