#include "macroblock/mb_coding.h"

#include <utility>

#include "macroblock/mb_load.h"
#include "macroblock/mb_record.h"
#include "macroblock/mode_decision.h"
#include "macroblock/prefetch.h"

namespace trelvideo {
namespace {

constexpr DecisionSwitches kQuickTrial = {
    .fast_intra = true, .fast_inter = true, .fast_subblock = true, .fast_multi_ref = true};

// A macroblock that costs no more than this many rd_margins leaves too little to gain.
constexpr int kCheapMargins = 16;

// Decides a macroblock without committing it. Its record is stored for the trial of the macroblock below.
int trial_cost(MbEncoder& mb, int address, bool field_mb) {
    mb.field_mb = field_mb;
    mb_load(mb, address);
    mb_decide(mb);
    mb_record_store(mb);
    return mb.best.cost;
}

bool other_kind_is_cheaper(MbEncoder& mb, int top_address, bool field) {
    const int cheap = kCheapMargins * mb.lambdas.rd_margin;
    const int top = trial_cost(mb, top_address, field);
    if (top <= cheap || mb.luma_cand.current().cbp == 0) return false;
    const int pair = top + trial_cost(mb, top_address + 1, field);
    if (pair <= 2 * cheap || mb.luma_cand.current().cbp == 0) return false;
    const int other_top = trial_cost(mb, top_address, !field);
    return other_top < pair && other_top + trial_cost(mb, top_address + 1, !field) < pair;
}

}  // namespace

MbInfo& mb_code(MbEncoder& mb, int address, bool field_mb) {
    mb.field_mb = field_mb;
    mb_load(mb, address);
    mb_prefetch(mb);
    mb_decide(mb);
    mb_commit(mb);
    mb_record_store(mb);
    mb_pack_residual(mb);
    return *mb.cur_mbinfo;
}

bool mb_pair_field_decision(MbEncoder& mb, int top_address, bool field) {
    // A forced inter slice skips every pair, and a decoder then infers frame macroblocks (H.264 7.4.4).
    if (mb.slice->forced && mb.inter_slice) return false;
    const DecisionSwitches switches = std::exchange(mb.switches, kQuickTrial);
    const bool change = other_kind_is_cheaper(mb, top_address, field);
    mb.switches = switches;
    return field != change;
}

}  // namespace trelvideo
