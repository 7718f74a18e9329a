/*
 * Compensates fades in P pictures by comparing the mean and deviation of the source with those of
 * each list 0 reference. choose_reference_weights settles the weights and redirects the reference
 * pointers, but writes no samples. make_weighted_copies therefore has to run for a redirected
 * reference before its ref_luma or ref_chroma is read.
 */
#include "engine/gop/weighted_prediction.h"

#include <span>

#include "engine/gop/dpb.h"
#include "engine/input/plane_operations.h"

namespace trelvideo {
namespace {

// The rows of a picture's planes, and the statistics of its source.
struct FadingPicture {
    PlaneRows luma_rows;
    PlaneRows chroma_rows;
    // Zero without chroma, so that the loops over planes do nothing.
    int chroma_planes = 0;
    PlaneStatistics luma;
    ChromaPair<PlaneStatistics> chroma;
};

FadingPicture measure_source(const EncoderParams& params, const CodingPicture& picture) {
    FadingPicture source;
    source.luma_rows = plane_rows(params.luma_geometry, picture.is_field());
    source.chroma_rows = plane_rows(params.chroma_geometry, picture.is_field());
    source.chroma_planes = params.sps.has_chroma() ? 2 : 0;
    source.luma = plane_mean_deviation(picture.src_luma, source.luma_rows, kLumaStatisticsStep);
    for (int plane = 0; plane < source.chroma_planes; ++plane) {
        source.chroma[plane] =
            plane_mean_deviation(picture.src_chroma[plane], source.chroma_rows, kChromaStatisticsStep);
    }
    return source;
}

// A reference is measured when a fade first needs it.
void dpb_entry_statistics(DpbEntry& entry, const FadingPicture& source) {
    // The flag keeps the result for later pictures that use the same reference, so it holds only
    // while the entry's plain planes keep their samples.
    if (entry.flags & kEntryMeasured) return;
    entry.flags |= kEntryMeasured;
    entry.luma_statistics = plane_mean_deviation(entry.luma, source.luma_rows, kLumaStatisticsStep);
    for (int plane = 0; plane < source.chroma_planes; ++plane) {
        entry.chroma_statistics[plane] =
            plane_mean_deviation(entry.chroma[plane], source.chroma_rows, kChromaStatisticsStep);
    }
}

// True when the weights differ from the default ones.
bool estimate_weighted_prediction(const FadingPicture& source, DpbEntry& entry, PredWeight& weights) {
    dpb_entry_statistics(entry, source);

    const SampleWeight luma = estimate_luma_fade(source.luma, entry.luma_statistics);
    weights.luma_weight = luma.weight;
    weights.luma_offset = luma.offset;
    // A plane whose weight changes nothing stays on the plain samples, where
    // choose_reference_weights has just pointed it. Luma and the two chroma planes are decided
    // separately.
    if (changes_samples(luma)) entry.ref_luma = entry.weighted_luma;
    bool weighted = changes_samples(luma);

    for (int plane = 0; plane < source.chroma_planes; ++plane) {
        const SampleWeight chroma = estimate_chroma_fade(source.chroma[plane], entry.chroma_statistics[plane]);
        weights.chroma_offset[plane] = chroma.offset;
        if (changes_samples(chroma)) entry.ref_chroma[plane] = entry.weighted_chroma[plane];
        weighted |= changes_samples(chroma);
    }
    return weighted;
}

// The array may hold more entries than the limit on active references allows; only the first
// ref_count of them count.
std::span<DpbEntry* const> references(const CodingPicture& picture, int structure, int list) {
    return std::span(picture.ref_list[structure][list]).first(picture.ref_count[structure][list]);
}

void weight_list0(const EncoderParams& params, CodingPicture& picture) {
    const FadingPicture source = measure_source(params, picture);
    const auto list0 = references(picture, picture.own_structure(), 0);
    for (std::size_t index = 0; index < list0.size(); ++index) {
        // The call stands on the right of |=, so it runs for every reference even once the picture
        // is known to be weighted. A short-circuiting test would leave later entries without
        // weights.
        picture.weighted |= estimate_weighted_prediction(source, *list0[index], picture.weights[0][index]);
    }
    // The flags need a second loop because the outcome is known only after the last reference. If
    // just the third of three references fades, all three entries are flagged, the first two with
    // weights that change nothing.
    for (PredWeight& weights : std::span(picture.weights[0]).first(list0.size())) {
        weights.luma_weight_flag = weights.chroma_weight_flag = picture.weighted;
    }
}

void make_padded_copy(const std::uint8_t* plain, std::uint8_t* copy, const PlaneRows& rows,
                      const SampleWeight& weight) {
    // This test has to agree with the one in estimate_weighted_prediction: a plane skipped here
    // must be one whose pointer was left on the plain samples.
    if (!changes_samples(weight)) return;
    plane_weighted_copy(plain, copy, rows, weight);
    // Padding comes after the copy, since the borders are made from the weighted samples.
    plane_pad_borders(copy, rows);
}

}  // namespace

void choose_reference_weights(const EncoderParams& params, CodingPicture& picture) {
    picture.weighted = false;
    picture.weights = {};
    // A reference may still point at copies weighted for an earlier picture, so both lists are
    // reset for every structure, whatever the type of this picture.
    for (int structure = 0; structure < kRefStructureCount; ++structure) {
        for (const int list : {0, 1}) {
            for (DpbEntry* entry : references(picture, structure, list)) use_plain_planes(*entry);
        }
    }

    // weight_list0 covers only the list of the picture's own structure, whereas adaptive
    // frame/field coding also predicts from separate field lists.
    const bool allowed = params.pps.weighted_pred_flag && !params.sps.mb_adaptive_frame_field_flag;
    if (allowed && picture.type == PictureType::P && picture.type_hint == TypeHint::Fade) weight_list0(params, picture);
}

void make_weighted_copies(const EncoderParams& params, DpbEntry& entry, const PredWeight& weights) {
    const bool field = params.sps.field_pictures;
    make_padded_copy(entry.luma, entry.weighted_luma, plane_rows(params.luma_geometry, field),
                     luma_sample_weight(weights.luma_weight, weights.luma_offset));
    for (const int plane : {kCb, kCr}) {
        make_padded_copy(entry.chroma[plane], entry.weighted_chroma[plane], plane_rows(params.chroma_geometry, field),
                         chroma_sample_weight(weights.chroma_offset[plane]));
    }
}

}  // namespace trelvideo
