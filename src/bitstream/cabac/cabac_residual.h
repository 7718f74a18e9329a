#pragma once

#include "bitstream/cabac/cabac_sinks.h"
#include "bitstream/mb_syntax_writer.h"

namespace trelvideo {

// The two halves of residual() (H.264 7.3.5.3) into a CabacEngine or a CabacCounter. Both advance `syntax.coef`.
template <class Sink>
void cabac_put_luma_residual(Sink& sink, MbSyntaxWriter& syntax);

template <class Sink>
void cabac_put_chroma_residual(Sink& sink, MbSyntaxWriter& syntax);

}  // namespace trelvideo
