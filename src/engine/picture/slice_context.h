#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "bitstream/nal_unit.h"
#include "bitstream/slice_entropy.h"
#include "core/slice_header.h"
#include "engine/picture/wavefront.h"
#include "macroblock/coding_context.h"
#include "macroblock/deblock.h"
#include "macroblock/mb_encoder.h"
#include "macroblock/mb_slice.h"
#include "macroblock/quant_tables.h"
#include "platform/aligned_memory.h"
#include "platform/event.h"
#include "platform/thread_pool.h"

namespace trelvideo {

// Whole rows of a picture. Under MBAFF a row is a row of macroblock pairs, here and wherever slices count rows.
struct SliceArea {
    int first_row = 0;
    int row_count = 0;
};

// What all slices of one pass over a picture share. The picture thread fills it before it starts their jobs.
struct PicturePass {
    const CodingPicture* picture = nullptr;
    DpbEntry* recon = nullptr;
    const QuantTables* quant_tables = nullptr;
    std::int8_t* qp_map = nullptr;  // in raster order; each slice may raise its own entries
    int qp = 0;
    bool forced = false;
    NalUnitType nal_unit_type = NalUnitType::Slice;
    int nal_ref_idc = 0;
    bool deblock = false;  // the picture is needed deblocked
    DeblockParams deblock_params;
};

struct SliceContext;

// Codes one row at a time. It belongs to the row's jobs while `done` is reset, and to the slice's thread otherwise;
// only the encoder's line buffers are also read by the job of the next row.
struct RowWorker {
    RowWorker(SliceContext& owner, const CodingContext& context);

    MbEncoder encoder;
    SliceContext& slice;
    AlignedBuffer<std::int16_t> coeff_stream;  // the row's levels, until they are entropy coded
    int row = 0;                               // within the slice
    bool field_pair = true;                    // MBAFF: the choice for the pair before
    Event done;
};

// One slice of every picture of the stream.
struct SliceContext {
    SliceContext(const CodingContext& context, const PicturePass& picture_pass, ThreadPool& pool, SliceArea area);

    const EncoderParams& params;
    const PicturePass& pass;
    ThreadPool& coding_pool;

    const int mbs_per_column;  // 2 under MBAFF, else 1
    const int mbs_per_row;
    const int row_count;
    const int first_mb;
    const int mb_count;

    // The slice's thread sets these before it starts the rows of a run.
    SliceHeader header;
    MbSlice mb_slice;
    bool deblock_inline = false;

    // Only the slice's thread touches these.
    SliceEntropy entropy;
    std::vector<int> mb_bits;  // by address - first_mb

    std::vector<RowProgress> progress;  // by row
    std::deque<RowWorker> row_workers;  // row r goes to worker r modulo their number
};

// Workers for a slice of `row_count` rows: enough that the pool has rows to code while finished ones wait for entropy
// coding.
int row_worker_count(const EncoderSettings& settings, int processors, int row_count);

inline RowWorker& worker_of_row(SliceContext& slice, int row) {
    return slice.row_workers[row % slice.row_workers.size()];
}

inline int row_first_mb(const SliceContext& slice, int row) {
    return slice.first_mb + row * slice.mbs_per_row;
}

// The QP of the macroblock in a column. A pair is coded with the entry of its top macroblock.
inline std::int8_t& qp_map_entry(const SliceContext& slice, int row, int column) {
    return slice.pass.qp_map[row_first_mb(slice, row) + column];
}

}  // namespace trelvideo
