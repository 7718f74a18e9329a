/*
 * Fills a picture macroblock by macroblock in address order, drawing every decision from one
 * generator. The order of the draws is therefore part of the result: with the same seed, an added
 * or moved draw can change everything drawn after it. Each macroblock is linked to its neighbours,
 * then gets a QP and a kind, and last its levels, because each step reads what the earlier ones
 * left in the record. Levels and PCM samples go into one shared stream in the order of emission.
 */
#include "bitstream/random_picture.h"

#include <algorithm>
#include <random>

namespace trelvideo::test {
namespace {

using Levels = std::vector<std::int16_t>;

// The lists that a partition uses, as bits: list 0, list 1, both.
constexpr int kL0 = 1;
constexpr int kL1 = 2;
constexpr int kBi = 3;

// The two partitions of the B types from 4 on, two types to a row (H.264 Table 7-14).
constexpr std::array<std::array<int, 2>, 9> kHalfLists = {
    {{kL0, kL0}, {kL1, kL1}, {kL0, kL1}, {kL1, kL0}, {kL0, kBi}, {kL1, kBi}, {kBi, kL0}, {kBi, kL1}, {kBi, kBi}}};

class PictureMaker {
public:
    PictureMaker(const EncoderParams& params, SliceType type, const PerList<int>& ref_count, unsigned seed)
        : params_(params), type_(type), ref_count_(ref_count), random_(seed) {}

    RandomPicture make() {
        // The vector gets its full size before any link is made, since left_mb and top_mb point
        // into it and growth would leave them dangling. Moving it out at the end keeps those
        // pointers valid, where a copy would not.
        picture_.mbs.resize(params_.mb_geometry.size);
        for (int address = 0; address < params_.mb_geometry.size; ++address) {
            MbInfo& mb = picture_.mbs[address];
            mb.address = address;
            // Linking assigns mb.flags as a whole, so it has to come before the steps that add
            // bits to them.
            mbaff() ? link_in_pair(mb) : link_in_frame(mb);
            mb.qp = static_cast<std::uint8_t>(below(2) ? below(52) : 20);
            choose_kind(mb);
            if (!(mb.flags & (kMbSkip | kMbPcm))) add_residual(mb);
        }
        return std::move(picture_);
    }

private:
    int below(int limit) { return static_cast<int>(random_() % limit); }
    bool mbaff() const { return params_.sps.mb_adaptive_frame_field_flag; }
    int width() const { return params_.mb_geometry.width; }
    static bool is_field(const MbInfo& mb) { return mb.flags & kMbField; }

    // Magnitudes of every order, up to `limit`.
    std::int16_t non_zero(int limit) {
        // The shift of 0 to 13 favours small values, and the floor of 1 keeps below() from
        // dividing by zero. With limit 600, a shift of 3 gives 1 to 75, and a shift of 10 gives 1.
        const int magnitude = 1 + below(std::max(limit >> below(14), 1));
        return static_cast<std::int16_t>(below(2) ? magnitude : -magnitude);
    }

    void link_in_frame(MbInfo& mb) {
        if (mb.address % width() != 0) mb.left_mb = &mb - 1;
        if (mb.address >= width()) mb.top_mb = &mb - width();
        mb.flags = (mb.left_mb ? kMbLeftAvailable : 0) | (mb.top_mb ? kMbTopAvailable : 0);
    }

    // H.264 Table 6-4.
    void link_in_pair(MbInfo& mb) {
        const int bottom = mb.address % 2;
        const MbInfo* top = &mb - bottom;
        const MbInfo* left = mb.address / 2 % width() != 0 ? top - 2 : nullptr;
        const MbInfo* above = mb.address >= 2 * width() ? top - 2 * width() : nullptr;
        const bool field = bottom ? is_field(*top) : below(2);
        mb.flags = (field ? kMbField : 0) | (left ? kMbLeftAvailable : 0) | (above ? kMbTopAvailable : 0);
        if (left) mb.left_mb = is_field(*left) == field ? left + bottom : left;
        // Only the top macroblock of a field pair under another field pair takes the upper record.
        // The next line then replaces the link of a frame pair's bottom macroblock, which lies
        // under its own top one.
        if (above) mb.top_mb = field && !bottom && is_field(*above) ? above : above + 1;
        if (bottom && !field) mb.top_mb = top;
        // Left pair first, then the pair above, else frame: the order in which a decoder infers
        // the mode. may_skip() compares with it.
        inferred_field_ = left ? is_field(*left) : above && is_field(*above);
    }

    // A pair that is skipped whole has no flag of its own.
    bool may_skip(const MbInfo& mb) const {
        // Only a bottom macroblock after a skipped top one is restricted. If refused,
        // choose_kind() falls through to an inter type.
        return !mbaff() || mb.address % 2 == 0 || !((&mb - 1)->flags & kMbSkip) || is_field(mb) == inferred_field_;
    }

    void choose_kind(MbInfo& mb) {
        const int choice = type_ == SliceType::I ? 0 : below(8);
        if (choice == 0) {
            choose_intra(mb);
        } else if (choice <= 3 && may_skip(mb)) {
            mb.flags |= kMbSkip;
        } else {
            choose_pattern(mb);
            type_ == SliceType::P ? choose_p_partitions(mb) : choose_b_partitions(mb);
            if ((mb.cbp & kCbpLuma) && below(2)) mb.flags |= kMbTransform8x8;
        }
    }

    void choose_pattern(MbInfo& mb) {
        if (below(4) != 0) mb.cbp = static_cast<std::uint8_t>(below(params_.sps.has_chroma() ? 48 : 16));
    }

    // At the picture's edge only the DC modes are chosen, which need no neighbours.
    void choose_intra(MbInfo& mb) {
        const bool inner = (mb.flags & kMbLeftAvailable) && (mb.flags & kMbTopAvailable);
        // Intra types follow the inter types of the slice. P types are stored one above their
        // H.264 numbers, so intra starts at 6 there and not at 5.
        mb.mb_type = type_ == SliceType::I ? 0 : type_ == SliceType::P ? 6 : 23;
        if (below(8) == 0) return make_pcm(mb);
        choose_pattern(mb);
        if (inner && params_.sps.has_chroma()) mb.chroma_pred_mode = static_cast<std::uint8_t>(below(4));
        if (below(2)) {
            mb.flags |= kMbIntra16x16;
            mb.cbp = (mb.cbp & kCbpChroma) | (below(2) ? kCbpLuma : 0);
            mb.mb_type += 1 + (inner ? below(4) : 2) + 4 * (mb.cbp >> 4) + (mb.cbp & kCbpLuma ? 12 : 0);
            return;
        }
        mb.flags |= kMbIntraNxN | (below(2) ? kMbTransform8x8 : 0);
        for (IntraMode& mode : mb.intra_modes) {
            if (inner && below(2)) mode.mode = static_cast<std::uint8_t>(below(9));
        }
    }

    void make_pcm(MbInfo& mb) {
        mb.flags |= kMbPcm;
        mb.mb_type += 25;
        mb.total_coeff.fill(16);
        for (auto& plane : mb.total_coeff_chroma) plane.fill(16);
        for (int i = 0; i < (params_.sps.has_chroma() ? 384 : 256); ++i) {
            picture_.coefficients.push_back(static_cast<std::int16_t>(below(256)));
        }
    }

    void choose_p_partitions(MbInfo& mb) {
        mb.mb_type = static_cast<std::uint8_t>(1 + below(4));
        add_motion(mb, static_cast<Partition>(mb.mb_type - 1), {kL0, kL0, kL0, kL0});
    }

    void choose_b_partitions(MbInfo& mb) {
        const int type = std::clamp(below(28) - 2, 0, 22);
        mb.mb_type = static_cast<std::uint8_t>(type);
        if (type == 0) {
            mb.flags |= kMbDirect;
        } else if (type < 4) {
            add_motion(mb, Partition::P16x16, {type});
        } else if (type < 22) {
            const auto [first, second] = kHalfLists[(type - 4) / 2];
            // The second partition starts at quarter 2 in 16x8 and at quarter 1 in 8x16, so its
            // lists stand at both. Type 13 is odd and takes row (13 - 4) / 2 = 4: 8x16 with list
            // 0, then both lists.
            add_motion(mb, type % 2 ? Partition::P8x16 : Partition::P16x8, {first, second, second});
        } else {
            add_motion(mb, Partition::P8x8, {1 + below(3), 1 + below(3), 1 + below(3), 1 + below(3)});
        }
    }

    // `lists` is read at each partition's first quarter.
    void add_motion(MbInfo& mb, Partition partition, const PerQuarter<int>& lists) {
        // Masking a quarter gives the first quarter of its partition: 16x8 maps 0, 1, 2, 3 to 0,
        // 0, 2, 2. The first is never the later one, so its motion is ready to be copied.
        constexpr std::array<int, 4> kFirstQuarterMask = {0, 2, 1, 3};
        mb.partition = partition;
        mb.flags |= partition == Partition::P8x8 ? kMbInter8x8 : kMbInter;
        for (int list = 0; list < 2; ++list) {
            for (int quarter = 0; quarter < 4; ++quarter) {
                const int first = quarter & kFirstQuarterMask[static_cast<int>(partition)];
                if (first == quarter && (lists[first] >> list & 1)) {
                    // A field macroblock refers to single fields, which doubles the range. A list
                    // in use needs a count of at least one.
                    mb.motion[list][first].ref = static_cast<std::int8_t>(below(ref_count_[list] << is_field(mb)));
                    if (below(4) != 0) mb.mvd[list][first] = {non_zero(400), non_zero(100)};
                }
                mb.motion[list][quarter] = mb.motion[list][first];
                mb.mvd[list][quarter] = mb.mvd[list][first];
            }
        }
    }

    // From empty to full, with levels of which no sum leaves the 16 bits of a decoder's transform.
    Levels random_levels(const MbInfo& mb, int size, int budget, bool may_be_empty = true) {
        Levels levels(size);
        const int attempts = below(3) == 0 ? !may_be_empty : 1 + below(std::max(4 * size >> below(5), 1));
        // The quantiser step doubles every 6 QP, so the budget halves as often, and is then shared
        // among the positions that can be hit. At QP 20, 600 becomes 75, and ten attempts in a
        // block of 16 leave 7 each.
        const int limit = (budget >> mb.qp / 6) / std::max(std::min(attempts, size), 1);
        // At a high QP the limit can reach 0. The block then stays empty, or gets a single level
        // of 1 or -1 if it may not be.
        for (int i = 0; i < (limit > 0 ? attempts : !may_be_empty); ++i) levels[below(size)] = non_zero(limit);
        return levels;
    }

    // Appends the block to the stream and returns its count.
    std::uint8_t emit(MbInfo& mb, Levels levels, std::uint32_t coded_bits) {
        while (!levels.empty() && levels.back() == 0) levels.pop_back();
        if (!levels.empty()) mb.coded_bits |= coded_bits;
        // A trimmed block ends in a non-zero level, so the returned count is enough to find its
        // end in the stream.
        picture_.coefficients.insert(picture_.coefficients.end(), levels.begin(), levels.end());
        return static_cast<std::uint8_t>(std::count_if(levels.begin(), levels.end(), [](int level) { return level; }));
    }

    void add_luma_quarter(MbInfo& mb, int left, int top) {
        const bool large = mb.flags & kMbTransform8x8;
        // CABAC sends no coded block flag for such an 8x8 block and cannot express an empty one,
        // so it gets at least one level. CAVLC makes the same draws.
        const Levels whole = large ? random_levels(mb, 64, 600, false) : Levels();
        // The factor 0x33 copies the bit to offsets 0, 1, 4 and 5, the 2 by 2 blocks of the
        // quarter.
        const std::uint32_t all_four = coded_luma_bit(left, top) * 0x33;
        if (large && params_.pps.entropy_coding_mode_flag) {
            mb.total_coeff[4 * left + top] = emit(mb, whole, all_four);
            return;
        }
        for (int block = 0; block < 4; ++block) {
            const int col = left + block % 2;
            const int row = top + block / 2;
            Levels levels = large ? Levels() : random_levels(mb, mb.flags & kMbIntra16x16 ? 15 : 16, 600);
            // CAVLC deals the 64 levels out in turn: block 1 gets 1, 5, 9 and so on up to 61.
            for (std::size_t i = block; i < whole.size(); i += 4) levels.push_back(whole[i]);
            mb.total_coeff[4 * col + row] = emit(mb, levels, large ? all_four : coded_luma_bit(col, row));
        }
    }

    // Some Intra16x16 DC levels reach the longest escape codes.
    void add_residual(MbInfo& mb) {
        if (mb.flags & kMbIntra16x16) {
            Levels dc = random_levels(mb, 16, 600);
            if (mb.qp < 6) dc[0] = static_cast<std::int16_t>(2000 + below(5000 >> mb.qp / 3));
            mb.total_coeff_dc[0] = emit(mb, dc, kCodedLumaDc);
        }
        for (int quarter = 0; quarter < 4; ++quarter) {
            if (mb.cbp >> quarter & 1) add_luma_quarter(mb, quarter % 2 * 2, quarter / 2 * 2);
        }
        for (int plane = 0; plane < (mb.cbp & kCbpChroma ? 2 : 0); ++plane) {
            mb.total_coeff_dc[1 + plane] = emit(mb, random_levels(mb, 4, 600), coded_chroma_dc_bit(plane));
        }
        for (int i = 0; i < (mb.cbp & kCbpChromaAc ? 8 : 0); ++i) {
            mb.total_coeff_chroma[i / 4][i % 2 * 2 + i / 2 % 2] =
                emit(mb, random_levels(mb, 15, 600), coded_chroma_ac_bit(i / 4, i % 4));
        }
    }

    const EncoderParams& params_;
    SliceType type_;
    PerList<int> ref_count_;
    std::mt19937 random_;
    RandomPicture picture_;
    bool inferred_field_ = false;
};

}  // namespace

RandomPicture random_picture(const EncoderParams& params, SliceType type, const PerList<int>& ref_count,
                             unsigned seed) {
    return PictureMaker(params, type, ref_count, seed).make();
}

}  // namespace trelvideo::test
