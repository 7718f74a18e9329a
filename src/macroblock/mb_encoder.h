#pragma once

#include <array>
#include <cstdint>

#include "bitstream/mb_syntax_writer.h"
#include "core/coding_picture.h"
#include "core/mb_info.h"
#include "kernels/kernel_table.h"
#include "macroblock/candidates.h"
#include "macroblock/coding_context.h"
#include "macroblock/costs.h"
#include "macroblock/intra/intra_edges.h"
#include "macroblock/mb_slice.h"
#include "macroblock/motion/motion_state.h"
#include "macroblock/motion/partition.h"

namespace trelvideo {

// How hard the decision tries.
struct DecisionSwitches {
    bool fast_intra = false;
    bool fast_inter = false;
    bool fast_subblock = false;
    bool fast_multi_ref = false;
    bool exact_bits = false;       // candidates are counted by the entropy coder, not estimated
    bool hadamard = false;         // searches measure SATD, not SAD
    bool hadamard_chroma = false;  // and motion searches add that of chroma
    int sub_pel_mode = 0;          // 1 refines to half samples, 2 to quarter samples
    bool subblock_mode = false;    // partitions below 16x16 are searched
};

// The intra types that the slice may try.
struct IntraEnables {
    bool intra16x16 = false;
    bool intra8x8 = false;
    bool intra4x4 = false;

    bool any() const { return intra16x16 || intra8x8 || intra4x4; }
};

// What a bit is worth at the current QP, and the thresholds that follow.
struct Lambdas {
    int motion_lambda = 0;  // against the SAD of whole-sample searches
    int mode_lambda = 0;    // against the distortion of intra searches and sub-sample refinements
    int rd_lambda = 0;      // against 16 times the squared error of a reconstruction
    int rd_margin = 0;      // the cost of the fewest bits that a coded macroblock takes

    // By PartitionSize: the costs at which a whole-sample search ends, and at which motion needs no more work
    std::array<int, kPartitionSizeCount> search_exit{};
    std::array<int, kPartitionSizeCount> early_stop_cost{};
};

struct MbQuantisers {
    QuantParams luma4x4;
    QuantParams luma8x8;
    ChromaPair<QuantParams> chroma;
};

// Where the macroblock lies in the picture's planes.
struct MbPosition {
    int luma_x = 0;
    int luma_y = 0;        // the frame row of its first line
    int luma_y_field = 0;  // the same in the lines of its own frame or field
    int chroma_x = 0;
    int chroma_y = 0;
    Stride luma_stride = 0;  // from one of its own lines to the next
    Stride chroma_stride = 0;
    PairPlace pair_place = PairPlace::Unpaired;
    bool pair_bottom = false;   // the second macroblock of an MBAFF pair
    bool bottom_field = false;  // its lines belong to a bottom field
};

// A 4x4 block of this or a neighbouring macroblock.
struct NeighbourRef {
    const MbInfo* mb = nullptr;  // null when it is not available
    std::uint8_t col = 0;
    std::uint8_t row = 0;

    bool available() const { return mb != nullptr; }
    int block() const { return col + 4 * row; }
    int quarter() const { return (col >> 1) + (row & 2); }
};

// The blocks A, B, C and D around the macroblock (H.264 6.4.11.7).
struct MbNeighbours {
    NeighbourRef nb_a;  // left
    NeighbourRef nb_b;  // above
    NeighbourRef nb_c;  // above and right
    NeighbourRef nb_d;  // above and left
};

// The best candidate so far.
struct BestCandidate {
    int cost = kNoCost;  // rd_lambda x bits + 16 x distortion
    int bits = kNoCost;
    int distortion = kNoCost;
    int inter_cost = kNoCost;  // the least cost that motion estimation found, on its own scale
};

// The predictions of the candidates. The intra searches come last and use them as they like.
struct PredictionBuffers {
    LumaBlock luma{};                         // of the inter candidate, unless it is one of the next three as a whole
    std::array<LumaBlock, 3> by_direction{};  // of the partitions searched last
    std::array<ChromaPair<ChromaBlock>, 2> chroma{};

    // By list, the chroma that the refinement of the partition searched last measured: the best point's in one pair,
    // a trial point's in the other. `refined_chroma` names the first, or is null where the refinement measured none.
    PerList<std::array<ChromaPair<ChromaBlock>, 2>> chroma_by_list{};
    PerList<const ChromaPair<ChromaBlock>*> refined_chroma{};

    // The chroma whose cost was taken for the motion of the current inter candidate, or null.
    const ChromaPair<ChromaBlock>* candidate_chroma = nullptr;
};

// Counts the bits of candidates as the entropy coder would write them. It follows only the macroblocks of its own row
// worker, so its state approximates the slice's.
struct BitCounter {
    MbSyntaxWriter count_writer;
    CabacContexts contexts;        // those that count_writer works on
    CabacContexts start_contexts;  // before the current macroblock
    CabacContexts best_contexts;   // after its best candidate
    int skip_run = 0;              // skipped macroblocks since the last coded one
};

// All that one row worker needs to analyse, code and reconstruct macroblocks. Only one thread uses it at a time, but
// the worker of the next row uses the lines of `edges` behind the wavefront.
struct MbEncoder {
    // The context outlives the encoder.
    explicit MbEncoder(const CodingContext& context);
    MbEncoder(const MbEncoder&) = delete;
    MbEncoder& operator=(const MbEncoder&) = delete;

    int list_count() const { return b_slice ? 2 : 1; }
    const DpbEntry& reference(int list, int ref) const { return *(*ref_list)[list][ref]; }

    // The stream
    const CodingContext& coding;
    const EncoderParams& params;
    const bool mbaff;
    const bool has_chroma;
    const bool cabac;

    // The slice
    const MbSlice* slice = nullptr;
    const KernelTable* kernel_table = nullptr;
    bool inter_slice = false;
    bool b_slice = false;
    bool reference_picture = false;
    IntraEnables intra_enables;
    DecisionSwitches switches;

    // The QP
    int qp = -1;  // negative until the slice's first mb_set_qp
    Lambdas lambdas;
    MbQuantisers quant;

    // The macroblock
    bool field_mb = false;  // the caller of mb_load sets it
    MbInfo* cur_mbinfo = nullptr;
    MbPosition position;
    MbNeighbours neighbours;
    const PerList<RefList>* ref_list = nullptr;
    PerList<int> ref_count{};
    bool list1_repeats_list0 = false;  // list 0's search results then stand for list 1's earlier pictures
    const DistortionRow* distortion_kernels = nullptr;  // SATD or SAD
    int intra_penalty = 0;                              // added to the distortion of intra candidates in inter slices
    MbSamples source;                                   // after the source filters

    // The decision
    MbFlags mb_flags = 0;  // with the type of the best candidate
    BestCandidate best;
    int chroma_pred_mode = 0;
    int intra16x16_pred_mode = 0;
    CandidateSlots<LumaSlot> luma_cand{source};
    CandidateSlots<ChromaSlot> chroma_cand{source};
    CandidateSlots<MotionCandidate> motion_cand;
    PredictionBuffers pred;
    MotionEstimation me;

    // Carried from one macroblock to the next
    IntraEdges edges;
    BitCounter counter;
    std::int16_t* coeff_out = nullptr;  // the end of the row's coefficient stream
};

// Binds the encoder to a new run of a slice, before any row of that run starts. The slice's header and first entropy
// states are in place.
void mb_encoder_begin_slice(MbEncoder& mb, const MbSlice& slice);

// Starts a row of macroblocks, or of pairs. `upper` codes the row above; for a slice's first row it is `mb` itself.
// `coeff_out` has room for kMaxMbCoefficients entries a macroblock.
void mb_encoder_begin_row(MbEncoder& mb, MbEncoder& upper, std::int16_t* coeff_out);

// Sets the QP of the macroblocks that follow; any value is clamped to the legal range.
void mb_set_qp(MbEncoder& mb, int qp);

}  // namespace trelvideo
