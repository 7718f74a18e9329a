#pragma once

#include "bitstream/cabac/cabac_sinks.h"
#include "bitstream/mb_syntax_writer.h"

namespace trelvideo {

// ref_idx and mvd of all partitions, into a CabacEngine or a CabacCounter.
template <class Sink>
void cabac_put_inter_pred(Sink& sink, const MbSyntaxWriter& syntax);

}  // namespace trelvideo
