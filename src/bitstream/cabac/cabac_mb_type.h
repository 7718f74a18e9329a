#pragma once

#include "bitstream/cabac/cabac_sinks.h"
#include "bitstream/mb_syntax_writer.h"

namespace trelvideo {

// mb_type and, with 8x8 partitions, the four sub_mb_type, into a CabacEngine or a CabacCounter. For I_PCM it ends with
// the terminating bin that flushes the engine.
template <class Sink>
void cabac_put_mb_type(Sink& sink, const MbSyntaxWriter& syntax);

}  // namespace trelvideo
