/*
 * Builds a small monochrome P picture that tests can run through the macroblock encoder.
 * `small_params` gives the settings, and `CodedPicture` owns the planes, records and slice data
 * and links them by pointer before it starts the slice. A test may then change references with
 * `set_reference` and encode a source picture with `code`.
 */
#pragma once

#include <cmath>
#include <vector>

#include "kernels/cpu.h"
#include "macroblock/mb_coding.h"
#include "macroblock/quant_tables.h"

namespace trelvideo::test {

// Smooth enough for a diamond search to follow, and defined between the samples too.
inline std::uint8_t landscape(double x, double y) {
    // The amplitudes add up to 120, so values stay within 8 to 248 and the cast cannot wrap.
    const double height = 50 * std::sin(x / 5.3) + 45 * std::cos(y / 4.7) + 25 * std::sin((x + 2 * y) / 11.0);
    return static_cast<std::uint8_t>(std::lround(128 + height));
}

// Fills a plane and its padding with `sample(x, y)`.
template <class Sample>
PaddedPlane make_plane(const PlaneGeometry& geometry, Sample sample) {
    PaddedPlane plane(geometry);
    // `origin()` is the sample at (0, 0), behind the padding, so negative offsets down to -pad are
    // valid and `sample` must accept negative coordinates.
    for (int y = -geometry.pad; y < geometry.height + geometry.pad; ++y) {
        for (int x = -geometry.pad; x < geometry.width + geometry.pad; ++x) {
            plane.origin()[y * geometry.stride + x] = sample(x, y);
        }
    }
    return plane;
}

// A monochrome stream.
inline EncoderParams small_params(int width_mbs, int height_mbs) {
    EncoderParams params;
    params.sps.chroma_format_idc = kMonochrome;
    params.settings.EnableIntra_8x8 = params.settings.EnableInter_8x8 = 0;
    params.luma_geometry = plane_geometry_set(kMbSize * width_mbs, kMbSize * height_mbs, 32);
    params.mb_geometry = plane_geometry_set(width_mbs, height_mbs, 0);
    return params;
}

// A P picture of one slice, and an encoder bound to it. Every reference shows the landscape until a test changes it.
struct CodedPicture {
    // The constructor stores addresses of members in `picture` and `slice`, so an object must stay
    // where it was built: a copy would still point into the first one.
    static constexpr int kQp = 20;
    static constexpr int kReferences = 2;

    explicit CodedPicture(const EncoderParams& encoder_params) : params(encoder_params) {
        for (int address = 0; address < params.mb_geometry.size; ++address) records[address].address = address;
        for (int ref = 0; ref < kReferences; ++ref) set_reference(ref, landscape);
        recon.luma = recon_plane.origin();
        recon.motion.resize(records.size());
        picture.flags = kPictureFrame | kPictureReference;
        picture.ref_count[kFrameRefs] = {kReferences, 0};
        picture.mb_info = records.data();
        picture.src_luma = source.origin();
        slice.slice_type = SliceType::P;
        slice.picture = &picture;
        slice.recon = &recon;
        slice.quant_tables = &quant_tables;
        slice.header = &header;
        // Starting the slice comes after the fields above are set, and the QP is set once the
        // slice has begun.
        mb_encoder_begin_slice(encoder, slice);
        mb_set_qp(encoder, kQp);
    }

    template <class Sample>
    void set_reference(int ref, Sample sample) {
        // The assignment replaces the plane, so the pointers taken from the old one have to be
        // renewed below.
        reference_planes[ref] = make_plane(params.luma_geometry, sample);
        references[ref].ref_luma = references[ref].luma = reference_planes[ref].origin();
        picture.ref_list[kFrameRefs][0][ref] = &references[ref];
    }

    template <class Sample>
    void code(Sample sample) {
        source = make_plane(params.luma_geometry, sample);
        picture.src_luma = source.origin();
        const int width = params.mb_geometry.width;
        // Holds the coefficients of one row. Each row starts again at its beginning, and it is
        // gone when `code` returns, so tests cannot read coefficients afterwards.
        std::vector<std::int16_t> stream(width * kMaxMbCoefficients);
        for (int address = 0; address < params.mb_geometry.size; ++address) {
            if (address % width == 0) mb_encoder_begin_row(encoder, encoder, stream.data());
            mb_code(encoder, address, false);
        }
        simd_state_reset();
    }

    // Must stay the first member: those below are built from it, and members are initialised in
    // order of declaration.
    EncoderParams params;
    CodingContext context{params};
    QuantTables quant_tables{params};
    std::vector<MbInfo> records = std::vector<MbInfo>(params.mb_geometry.size);
    PaddedPlane source{params.luma_geometry};
    PaddedPlane recon_plane{params.luma_geometry};
    std::array<PaddedPlane, kReferences> reference_planes;
    std::array<DpbEntry, kReferences> references;
    DpbEntry recon;
    CodingPicture picture;
    SliceHeader header;
    MbSlice slice;
    MbEncoder encoder{context};
};

}  // namespace trelvideo::test
