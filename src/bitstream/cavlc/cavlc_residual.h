#pragma once

#include "bitstream/cavlc/cavlc_sinks.h"
#include "bitstream/mb_syntax_writer.h"

namespace trelvideo {

// The two halves of residual() (H.264 7.3.5.3, 9.2) into a BitWriter or a CavlcCounter. Both advance `syntax.coef`.
template <class Sink>
void cavlc_put_luma_residual(Sink& sink, MbSyntaxWriter& syntax);

template <class Sink>
void cavlc_put_chroma_residual(Sink& sink, MbSyntaxWriter& syntax);

}  // namespace trelvideo
