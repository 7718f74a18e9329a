/*
 * Brings a macroblock into the encoder and, once it is decided, writes the result out. mb_load
 * turns the address into a position, from which the neighbours, reference lists, scans and source
 * samples follow. The decision then fills the candidate slots, and mb_commit copies the current
 * ones to the reconstructed picture through the same plane offsets. Loading can be repeated, but a
 * commit advances the skip run and the entropy states, so it happens once for each macroblock.
 */
#include "macroblock/mb_load.h"

#include "macroblock/neighbours.h"
#include "macroblock/source_filters.h"

namespace trelvideo {
namespace {

constexpr int kGrainPenaltyDivisor = 64;

PairPlace pair_place_of(const MbEncoder& mb, bool bottom) {
    if (!mb.mbaff) return PairPlace::Unpaired;
    if (mb.field_mb) return bottom ? PairPlace::FieldBottom : PairPlace::FieldTop;
    return bottom ? PairPlace::FrameBottom : PairPlace::FrameTop;
}

// The planes of a field picture begin at its first line, so only a pair's bottom macroblock needs an offset.
MbPosition position_of(const MbEncoder& mb, int address) {
    const int width = mb.params.mb_geometry.width;
    // MBAFF addresses count two macroblocks a pair. With 10 columns, address 25 is pair 12, so
    // column 2 of pair row 1, and being odd it is the bottom one.
    const int column = (address >> mb.mbaff) % width;
    const int row = (address >> mb.mbaff) / width;
    const bool bottom = mb.mbaff && (address & 1) != 0;
    const auto first_line = [&](int size) {
        // A row of pairs, or of a field picture's macroblocks, spans twice the lines in the frame.
        // Luma row 1 then starts at 32; a pair's bottom macroblock starts at 33 when field coded
        // and at 48 when frame coded. For the field case luma_y_field is 33 >> 1 = 16.
        const int row_start = (size * row) << (mb.mbaff || mb.field_mb);
        return bottom ? row_start + (mb.field_mb ? 1 : size) : row_start;
    };
    return {.luma_x = kMbSize * column,
            .luma_y = first_line(kMbSize),
            .luma_y_field = first_line(kMbSize) >> mb.field_mb,
            .chroma_x = kMbChromaSize * column,
            .chroma_y = first_line(kMbChromaSize),
            .luma_stride = Stride{mb.params.luma_geometry.stride} << mb.field_mb,
            .chroma_stride = Stride{mb.params.chroma_geometry.stride} << mb.field_mb,
            .pair_place = pair_place_of(mb, bottom),
            .pair_bottom = bottom,
            .bottom_field = (bottom && mb.field_mb) || mb.slice->picture->is_bottom_field()};
}

// From the origin of a plane to the macroblock's first sample.
Stride luma_plane_offset(const MbEncoder& mb) {
    // luma_y counts frame rows, so it goes with the stride of the plane. The stride in `position`
    // is doubled for field macroblocks and would count the rows twice.
    return Stride{mb.position.luma_y} * mb.params.luma_geometry.stride + mb.position.luma_x;
}

Stride chroma_plane_offset(const MbEncoder& mb) {
    return Stride{mb.position.chroma_y} * mb.params.chroma_geometry.stride + mb.position.chroma_x;
}

void store_position(MbInfo& record, const MbPosition& position) {
    record.pos_luma_x = static_cast<std::uint16_t>(position.luma_x);
    record.pos_luma_y = static_cast<std::uint16_t>(position.luma_y);
    record.pos_chroma_x = static_cast<std::uint16_t>(position.chroma_x);
    record.pos_chroma_y = static_cast<std::uint16_t>(position.chroma_y);
}

void select_references(MbEncoder& mb) {
    RefStructure structure = mb.field_mb ? kFieldRefs : kFrameRefs;
    // Only the bottom field macroblock of a pair takes this set. In a bottom field picture the
    // place is Unpaired, so kFieldRefs stands.
    if (mb.position.pair_place == PairPlace::FieldBottom) structure = kBottomFieldRefs;
    mb.ref_list = &mb.slice->picture->ref_list[structure];
    mb.ref_count = mb.slice->picture->ref_count[structure];
    mb.list1_repeats_list0 = mb.slice->picture->list1_repeats_list0[structure];
}

void select_scans(MbQuantisers& quant, bool field) {
    quant.luma4x4.field_scan = quant.luma8x8.field_scan = field;
    quant.chroma[kCb].field_scan = quant.chroma[kCr].field_scan = field;
}

void load_luma(MbEncoder& mb) {
    const EncoderSettings& settings = mb.params.settings;
    std::uint8_t* luma = mb.source.y.data();
    mb.kernel_table->copy_avg[kWidth16].strided(luma, mb.slice->picture->src_luma + luma_plane_offset(mb), kMbSize,
                                                mb.position.luma_stride, kMbSize);
    // The clamp runs first, so denoising works on clamped samples. Both change only the
    // macroblock's own copy, never the picture's source, which is why loading again gives the same
    // result.
    black_level_clamp(mb.source.y, settings.BlackLevel);
    if (settings.DenoiseStrengthY == 0) return;
    for (const PartitionBlock& block : kBlocks8x8) {
        dct_denoise_8x8(*mb.kernel_table, luma + block.luma_offset(), kMbSize, settings.DenoiseStrengthY);
    }
}

void load_chroma(MbEncoder& mb) {
    const int strength = mb.params.settings.DenoiseStrengthC;
    for (const int plane : {kCb, kCr}) {
        std::uint8_t* block = mb.source.chroma[plane].data();
        const std::uint8_t* samples = mb.slice->picture->src_chroma[plane] + chroma_plane_offset(mb);
        mb.kernel_table->copy_avg[kWidth8].strided(block, samples, kMbChromaSize, mb.position.chroma_stride,
                                                   kMbChromaSize);
        if (strength != 0) dct_denoise_8x8(*mb.kernel_table, block, kMbChromaSize, strength);
    }
}

// Intra prediction smooths grain away, where inter prediction carries it along.
int grain_penalty(const MbEncoder& mb) {
    const int strength = mb.params.settings.FGOStrength;
    if (strength <= 0 || !mb.inter_slice) return 0;
    std::int64_t energy = 0;
    for (const PartitionBlock& block : kBlocks8x8) {
        energy += block_ac_energy(*mb.kernel_table, &mb.source.y[block.luma_offset()], kMbSize);
    }
    // Multiplied in 64 bits before the division, so small energies are not rounded away early:
    // strength 2 and energy 640 give 1280 / 64 = 20.
    return static_cast<int>(strength * energy / kGrainPenaltyDivisor);
}

void commit_luma(MbEncoder& mb, const std::uint8_t* samples) {
    const MbPosition& position = mb.position;
    // The block is packed at kMbSize, while the picture side steps by the macroblock's own stride,
    // so a field macroblock fills every second line and leaves the other field alone.
    mb.kernel_table->copy_avg[kWidth16].strided(mb.slice->recon->luma + luma_plane_offset(mb), samples,
                                                position.luma_stride, kMbSize, kMbSize);
    if (mb.intra_enables.any()) mb.edges.luma.keep(position.luma_x, position.pair_place, samples);
}

void commit_chroma(MbEncoder& mb, int plane, const std::uint8_t* samples) {
    const MbPosition& position = mb.position;
    mb.kernel_table->copy_avg[kWidth8].strided(mb.slice->recon->chroma[plane] + chroma_plane_offset(mb), samples,
                                               position.chroma_stride, kMbChromaSize, kMbChromaSize);
    if (mb.intra_enables.any()) mb.edges.chroma[plane].keep(position.chroma_x, position.pair_place, samples);
}

void commit_counter(BitCounter& counter, MbFlags flags) {
    // A run of 3 becomes 4 after a skipped macroblock and 0 after a coded one.
    counter.skip_run = flags & kMbSkip ? counter.skip_run + 1 : 0;
    counter.start_contexts = counter.best_contexts;
}

}  // namespace

void mb_load(MbEncoder& mb, int address) {
    mb.cur_mbinfo = mb.slice->picture->mb_info + address;
    mb.position = position_of(mb, address);
    // The steps from here on depend on `position`: the choice of references reads the pair place,
    // and the sample copies read the offsets and strides.
    store_position(*mb.cur_mbinfo, mb.position);
    mb_neighbours_derive(mb);
    select_references(mb);
    select_scans(mb.quant, mb.field_mb);
    mb.distortion_kernels = mb.switches.hadamard ? &mb.kernel_table->satd : &mb.kernel_table->sad;
    load_luma(mb);
    if (mb.has_chroma) load_chroma(mb);
    // Reads mb.source, so it must follow load_luma; it measures the grain that is left after
    // denoising.
    mb.intra_penalty = grain_penalty(mb);
}

void mb_commit(MbEncoder& mb) {
    if (mb.switches.exact_bits) commit_counter(mb.counter, mb.mb_flags);
    // PCM has no reconstruction in the slots. The filtered source is written instead, the same
    // samples that pack_pcm_samples puts in the stream, so picture and stream agree.
    const bool pcm = (mb.mb_flags & kMbPcm) != 0;
    commit_luma(mb, pcm ? mb.source.y.data() : mb.luma_cand.current().reconstruction);
    if (!mb.has_chroma) return;
    for (const int plane : {kCb, kCr}) {
        commit_chroma(mb, plane, pcm ? mb.source.chroma[plane].data() : mb.chroma_cand.current().reconstruction[plane]);
    }
}

}  // namespace trelvideo
