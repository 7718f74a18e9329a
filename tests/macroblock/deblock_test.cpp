/*
 * Deblocks random pictures and compares them with a model that works one line of samples at a
 * time. `RandomPicture` makes macroblocks with random coding, motion and QP for progressive, field
 * and MBAFF structures, and `FilterModel` filters a copy of its planes before the tested functions
 * change the originals in place. The model works out strengths from flags, coded bits and motion,
 * but takes its thresholds from the same `DeblockParams` as the tested code, so a separate test
 * checks those against fixed values.
 */
#include "macroblock/deblock.h"

#include <tuple>

#include "core/chroma_qp.h"
#include "kernels/edge_model.h"
#include "kernels/kernel_check.h"

namespace trelvideo {
namespace {

constexpr int kWidthMbs = 4;
constexpr int kHeightMbs = 4;
constexpr int kFramesPerList = 2;

bool is_field(const MbInfo& mb) {
    return (mb.flags & kMbField) != 0;
}

int mb_size(int plane) {
    return plane == 0 ? kMbSize : kMbChromaSize;
}

// A macroblock and a position in it.
struct Location {
    const MbInfo* mb;
    int x;
    int y;
};

// A picture of random macroblocks over nearly flat samples, whose records hold stale strengths. A field picture is the
// top field.
struct RandomPicture {
    RandomPicture(Interlacing interlacing, PictureType type, int seed) : structure(interlacing), trial(seed) {
        params.sps.mb_adaptive_frame_field_flag = structure == kMbaff;
        params.settings.AlphaC0Offset = trial.between(-3, 3);
        params.settings.BetaOffset = trial.between(-3, 3);
        // Gives Cr a QP offset of its own, so that using one chroma plane's QP for the other can
        // show.
        params.pps.second_chroma_qp_index_offset = -7;
        params.luma_geometry = plane_geometry_set(kMbSize * kWidthMbs, kMbSize * kHeightMbs, 0);
        params.chroma_geometry = plane_geometry_set(kMbChromaSize * kWidthMbs, kMbChromaSize * kHeightMbs, 0);
        params.mb_geometry = plane_geometry_set(kWidthMbs, kHeightMbs, 0);
        picture.type = type;
        picture.flags = structure == kFieldPictures ? kPictureTopField : kPictureFrame;
        fill_lists();
        for (int plane = 0; plane < 3; ++plane) {
            planes[plane].resize(stride(plane) * mb_size(plane) * kHeightMbs);
            // Steps of at most 12 between samples keep many edges below the thresholds, where the
            // filter acts; larger steps would mostly be left alone as real edges.
            for (std::uint8_t& sample : planes[plane]) sample = static_cast<std::uint8_t>(trial.between(100, 112));
        }
        // Sized before the macroblocks are added, because they hold pointers to each other that a
        // reallocation would break. A field picture has half as many.
        mbs.resize(params.mb_geometry.size >> (structure == kFieldPictures));
        for (std::size_t address = 0; address < mbs.size(); ++address) add_macroblock(static_cast<int>(address));
    }

    static int stride(int plane) { return mb_size(plane) * kWidthMbs; }

    // The macroblock that holds a luma sample of the frame.
    Location locate(int x, int y) const {
        // `y` counts frame lines in all structures, so a field picture halves it first.
        if (structure != kMbaff) {
            const int row = y >> (structure == kFieldPictures);
            return {&mbs[row / 16 * kWidthMbs + x / 16], x % 16, row % 16};
        }
        const MbInfo* pair = &mbs[2 * (y / 32 * kWidthMbs + x / 16)];
        return is_field(*pair) ? Location{pair + y % 2, x % 16, y % 32 / 2}
                               : Location{pair + y % 32 / 16, x % 16, y % 16};
    }

    const RefList& list_of(const MbInfo& mb, int list) const {
        // Field macroblocks of an MBAFF frame use the lists of their own parity, which the address
        // gives: odd is bottom. A field picture here is a top field, so it needs just one set.
        return picture.ref_list[!is_field(mb)         ? kFrameRefs
                                : structure == kMbaff ? kFieldRefs + mb.address % 2
                                                      : kFieldRefs][list];
    }

    Interlacing structure;
    KernelTrial trial;
    EncoderParams params;
    CodingPicture picture;
    std::array<DpbEntry, 3 * 3> references;  // three frames, each followed by its fields
    std::array<std::vector<std::uint8_t>, 3> planes;
    std::vector<MbInfo> mbs;

private:
    // Frames 0 and 1 in list 0, frames 2 and 0 in list 1.
    void fill_lists() {
        for (int list = 0; list < 2; ++list) {
            for (int i = 0; i < kFramesPerList; ++i) {
                // Frame 0 is in both lists, at index 0 of list 0 and index 1 of list 1, so equal
                // pictures can have different indices and comparing indices would not do.
                DpbEntry* frame = &references[3 * ((i + 2 * list) % 3)];
                picture.ref_list[kFrameRefs][list][i] = frame;
                // Even indices hold the field of the list's own parity and odd ones the other.
                picture.ref_list[kFieldRefs][list][2 * i] = picture.ref_list[kBottomFieldRefs][list][2 * i + 1] =
                    frame + 1;
                picture.ref_list[kFieldRefs][list][2 * i + 1] = picture.ref_list[kBottomFieldRefs][list][2 * i] =
                    frame + 2;
            }
        }
        picture.ref_count = {{{kFramesPerList, kFramesPerList},
                              {2 * kFramesPerList, 2 * kFramesPerList},
                              {2 * kFramesPerList, 2 * kFramesPerList}}};
    }

    // Slices are two rows high, and no link leaves its slice.
    void add_macroblock(int address) {
        MbInfo& mb = mbs[address];
        mb.address = address;
        // `mbaff` is 0 or 1 and serves as mask and shift: address 9 is the bottom macroblock of
        // pair 4. Otherwise `bottom` is 0 and `unit` is the address.
        const int mbaff = structure == kMbaff, bottom = address & mbaff, unit = address >> mbaff;
        // A bottom macroblock takes the field flag of the top one, as both of a pair must agree.
        const bool field = bottom ? is_field(mbs[address - 1]) : mbaff ? trial.flip() : structure == kFieldPictures;
        mb.flags = field ? kMbField : 0;
        const auto first_row = [&](int size) {
            return static_cast<std::uint16_t>((unit / kWidthMbs * size << (structure != kProgressive)) +
                                              bottom * (field ? 1 : size));
        };
        mb.pos_luma_x = static_cast<std::uint16_t>(unit % kWidthMbs * kMbSize);
        mb.pos_chroma_x = mb.pos_luma_x / 2;
        mb.pos_luma_y = first_row(kMbSize);
        mb.pos_chroma_y = first_row(kMbChromaSize);
        // `locate` reads the field flag of the neighbouring pair, so macroblocks have to be added
        // in address order.
        if (mb.pos_luma_x > 0) mb.left_mb = locate(mb.pos_luma_x - 1, mb.pos_luma_y).mb;
        // A slice covers 32 frame lines, so just the frame macroblocks in its lower half have a
        // neighbour above within the slice.
        if (mb.pos_luma_y % 32 >= 16) mb.top_mb = locate(mb.pos_luma_x, mb.pos_luma_y - 1).mb;
        store_mb_qp(mb, trial.between(12, kMaxQp), params.pps);
        // Stale values in every strength make a result visible that `deblock_mb_strengths` fails
        // to overwrite.
        mb.bs_left = mb.bs_left_second = mb.bs_top = mb.bs_top_second = 0x03030303;
        mb.bs_internal_v = mb.bs_internal_h = {mb.bs_top, mb.bs_top, mb.bs_top};
        choose_coding(mb);
    }

    void choose_coding(MbInfo& mb) {
        constexpr MbFlags kKinds[] = {kMbIntraNxN, kMbInter, kMbInter, kMbInter, kMbSkip, kMbSkip, kMbDirect};
        const bool b_picture = picture.type == PictureType::B;
        // Direct is last in the table, so that P pictures can leave it out by drawing from a
        // shorter range.
        const MbFlags kind = picture.type == PictureType::I ? kMbIntraNxN : kKinds[trial.between(0, b_picture ? 6 : 5)];
        mb.flags |= kind;
        mb.partition = static_cast<Partition>(trial.between(0, 3));
        if (kind != kMbIntraNxN)
            choose_motion(mb, kind == kMbInter ? mb.partition : b_picture ? Partition::P8x8 : Partition::P16x16);
        // Skipped macroblocks have no residual, so they keep no coded bits and no 8x8 transform
        // flag.
        if (kind == kMbSkip) return;

        if (trial.flip()) mb.flags |= kMbTransform8x8;
        for (int count = trial.between(0, 3); count > 0; --count) {
            const int col = trial.between(0, 3), row = trial.between(0, 3);
            // With the 8x8 transform, 0x33 spreads one bit over the four 4x4 blocks of its
            // quarter, as bits 0, 1, 4 and 5 from there.
            mb.coded_bits |=
                (mb.flags & kMbTransform8x8) ? 0x33 * coded_luma_bit(col & 2, row & 2) : coded_luma_bit(col, row);
            mb.cbp |= static_cast<std::uint8_t>(1 << (col / 2 + (row & 2)));
        }
        // The model looks at luma bits alone, so this bit checks that a chroma level does not
        // raise a strength.
        if (trial.flip()) mb.coded_bits |= coded_chroma_dc_bit(kCb);
    }

    void choose_motion(MbInfo& mb, Partition partition) {
        // Maps a quarter to the one whose motion it shares: mask 0 gives one motion for the
        // macroblock, 2 one for each half above and below, 1 one for each half left and right, and
        // 3 one for each quarter.
        constexpr int kQuarterMask[] = {0, 2, 1, 3};
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int lists = picture.type == PictureType::B ? trial.between(1, 3) : 1;
            for (int list = 0; list < 2; ++list) {
                // The shift turns a frame index into the even field index, which is the field of
                // the same parity.
                const int ref =
                    (lists >> list & 1) ? trial.between(0, kFramesPerList - 1) << is_field(mb) : kNoReference;
                // Vectors can differ by up to 5 across and 4 down, so differences fall on both
                // sides of the limit of 4 in `strength`.
                mb.motion[list][quarter] = {
                    {static_cast<std::int16_t>(trial.between(-2, 3)), static_cast<std::int16_t>(trial.between(-2, 2))},
                    static_cast<std::int8_t>(ref)};
                // The masked index is never above `quarter`, so the entry copied from is already
                // final.
                mb.motion[list][quarter] = mb.motion[list][quarter & kQuarterMask[static_cast<int>(partition)]];
            }
        }
    }
};

// H.264 8.7 line by line, finding the macroblock on either side of an edge from the sample's place in the frame.
class FilterModel {
public:
    FilterModel(const RandomPicture& picture, const DeblockParams& params, bool across_slices)
        : planes(picture.planes), picture_(picture), params_(params), across_slices_(across_slices) {
        // Filtering works in place, so order counts: a later edge reads samples that earlier ones
        // changed. Macroblocks go by address, with vertical edges before horizontal ones in each
        // plane.
        for (const MbInfo& mb : picture.mbs) {
            for (int plane = 0; plane < 3; ++plane) {
                for (const bool vertical : {true, false}) filter_edges(mb, plane, vertical);
            }
        }
    }

    std::array<std::vector<std::uint8_t>, 3> planes;

private:
    void filter_edges(const MbInfo& mb, int plane, bool vertical) {
        // Rows of a field macroblock are two frame lines apart.
        const int size = mb_size(plane), step = is_field(mb) ? 2 : 1;
        const int x0 = plane == 0 ? mb.pos_luma_x : mb.pos_chroma_x, y0 = plane == 0 ? mb.pos_luma_y : mb.pos_chroma_y;
        // The 8x8 transform removes edges in luma only; chroma keeps its edge at 4.
        for (int edge = 0; edge < size; edge += plane == 0 && (mb.flags & kMbTransform8x8) ? 8 : 4) {
            if (edge == 0 && (vertical ? x0 == 0 : y0 < step || (!across_slices_ && y0 % (2 * size) < step))) continue;
            const bool below_fields =
                !vertical && edge == 0 && !is_field(mb) && is_field(*locate(plane, x0, y0 - 1).mb);
            for (int k = 0; k < size; ++k) {
                if (vertical) filter_line(plane, x0 + edge, y0 + k * step, 1, 0);
                if (!vertical) filter_line(plane, x0 + k, y0 + edge * step, 0, below_fields ? 2 : step);
                if (below_fields) filter_line(plane, x0 + k, y0 + 1, 0, 2);
            }
        }
    }

    // A chroma sample goes by the luma sample at its place in the same field.
    Location locate(int plane, int x, int y) const {
        return plane == 0 ? picture_.locate(x, y) : picture_.locate(2 * x, 2 * y - y % 2);
    }

    void filter_line(int plane, int x, int y, int dx, int dy) {
        const Location p = locate(plane, x - dx, y - dy), q = locate(plane, x, y);
        const int bs = strength(p, q, dx == 1);
        const auto qp = [plane](const MbInfo& mb) { return std::array{mb.qp, mb.qp_cb, mb.qp_cr}[plane]; };
        // The threshold index is the rounded mean of the two QPs, taken from the plane's own QP:
        // 30 and 33 give 32.
        const EdgeThresholds& limits = params_.thresholds[(qp(*p.mb) + qp(*q.mb) + 1) >> 1];
        const int stride = RandomPicture::stride(plane);
        if (bs == 0) return;
        // Strength 4 selects the strong filter, which needs no tc0; the remainder turns it into
        // index 0 and leaves 1 to 3 as they are.
        model_filter_line(&planes[plane][x + y * stride], dx + dy * stride,
                          {plane != 0, bs == 4, limits.alpha, limits.beta, limits.tc0[bs % 4]});
    }

    int strength(const Location& p, const Location& q, bool vertical) const {
        const MbFlags either = p.mb->flags | q.mb->flags;
        // The conditions are tested from the strongest down, and the first that holds decides.
        // Intra gives 4 on macroblock edges, except horizontal ones that touch a field macroblock;
        // those get 3, as do edges inside a macroblock.
        if (either & kMbAnyIntra) return p.mb != q.mb && (vertical || !(either & kMbField)) ? 4 : 3;
        const auto coded = [](const Location& at) { return at.mb->coded_bits & coded_luma_bit(at.x / 4, at.y / 4); };
        if (coded(p) || coded(q)) return 2;
        if (is_field(*p.mb) != is_field(*q.mb)) return 1;

        const auto alike = [&](const Prediction& a, const Prediction& b) {
            // Vertical distances count double in field macroblocks, so 2 quarter samples already
            // reach the limit there. Both sides are of one kind here, since mixed edges have
            // returned.
            return a.first == b.first && std::abs(a.second.x - b.second.x) < 4 &&
                   std::abs(a.second.y - b.second.y) << is_field(*q.mb) < 4;
        };
        const std::vector<Prediction> of_p = predictions(p), of_q = predictions(q);
        // Two predictions may match in either order. `std::equal` is false for lists of different
        // lengths, so a different number of predictions gives 1.
        return !std::equal(of_p.begin(), of_p.end(), of_q.begin(), of_q.end(), alike) &&
               !std::equal(of_p.begin(), of_p.end(), of_q.rbegin(), of_q.rend(), alike);
    }

    using Prediction = std::pair<const DpbEntry*, MotionVector>;

    std::vector<Prediction> predictions(const Location& at) const {
        std::vector<Prediction> used;
        for (int list = 0; list < 2; ++list) {
            const Motion& motion = at.mb->motion[list][at.x / 8 + at.y / 8 * 2];
            // Compares pictures by their entry, looked up in the macroblock's own lists, so the
            // list and index that led there do not matter.
            if (motion.ref != kNoReference) used.emplace_back(picture_.list_of(*at.mb, list)[motion.ref], motion.mv);
        }
        return used;
    }

    const RandomPicture& picture_;
    const DeblockParams& params_;
    bool across_slices_;
};

DeblockParams deblock_params_of(RandomPicture& picture) {
    DpbEntry recon;
    recon.luma = picture.planes[0].data();
    recon.chroma = {picture.planes[1].data(), picture.planes[2].data()};
    return make_deblock_params(picture.params, picture.picture, recon);
}

class Deblock : public testing::TestWithParam<std::tuple<Interlacing, PictureType>> {};

TEST_P(Deblock, FiltersRandomPicturesAsTheStandardDoes) {
    for (int seed = 0; seed < 100; ++seed) {
        RandomPicture picture(std::get<0>(GetParam()), std::get<1>(GetParam()), seed);
        const DeblockParams params = deblock_params_of(picture);
        const bool across_slices = seed % 4 != 0;
        // Must be built before the loop below, which overwrites the planes it copies.
        const FilterModel model(picture, params, across_slices);

        for (MbInfo& mb : picture.mbs) {
            // Adds neighbours in other slices before the strengths are worked out. One seed in
            // four leaves this out, and the model then skips the same edges.
            if (across_slices) deblock_link_across_slices(mb, params);
            deblock_mb_strengths(mb, params);
            deblock_filter_luma(params, mb);
            deblock_filter_chroma(params, mb);
        }
        simd_state_reset();
        for (int plane = 0; plane < 3; ++plane)
            ASSERT_EQ(picture.planes[plane], model.planes[plane]) << "seed " << seed << ", plane " << plane;
    }
}

INSTANTIATE_TEST_SUITE_P(, Deblock,
                         testing::Combine(testing::Values(kProgressive, kFieldPictures, kMbaff),
                                          testing::Values(PictureType::I, PictureType::P, PictureType::B)));

TEST(DeblockThresholds, MoveByTwiceTheOffsets) {
    // The index is the QP plus twice the offset: QP 30 with offsets 3 and -2 reads alpha and tc0
    // at 36 and beta at 26. QP 20 with 6 and -3 gives 32 and 14, where beta is 0, and the whole
    // entry is expected to be 0. The last two cases reach 62 and -12 and must be held to the ends
    // of the tables.
    const struct {
        int qp;
        int alpha_offset;
        int beta_offset;
        std::array<int, 5> alpha_beta_tc0;
    } cases[] = {{15, 0, 0, {}},
                 {16, 0, 0, {4, 2, 0, 0, 0}},
                 {20, 6, -3, {}},
                 {30, 3, -2, {50, 6, 2, 3, 4}},
                 {50, 6, 6, {255, 18, 13, 17, 25}},
                 {0, -6, -6, {}}};
    for (const auto& test : cases) {
        EncoderParams params;
        params.settings.AlphaC0Offset = test.alpha_offset;
        params.settings.BetaOffset = test.beta_offset;
        const EdgeThresholds limits = make_deblock_params(params, {}, {}).thresholds[test.qp];
        EXPECT_EQ((std::array<int, 5>{limits.alpha, limits.beta, limits.tc0[1], limits.tc0[2], limits.tc0[3]}),
                  test.alpha_beta_tc0);
    }
}

}  // namespace
}  // namespace trelvideo
