/*
 * Codes a picture in whole passes at rising QPs until rate control accepts the size. What holds
 * for all passes is set up once: the fields of PicturePass that the slices share, the weighted
 * references and the detail measure. Each pass then rebuilds the QP map, the headers and the
 * slices from scratch. After the last pass rate control closes the picture, and the remaining
 * deblocking and the filler follow.
 */
#include "engine/picture/picture_coder.h"

#include <algorithm>
#include <array>

#include "core/video_type.h"
#include "engine/gop/weighted_prediction.h"
#include "engine/picture/deblock_passes.h"
#include "engine/picture/picture_detail.h"
#include "engine/picture/slice_job.h"

namespace trelvideo {
namespace {

// The last resort after QP 51: every macroblock is skipped or takes the first intra size.
constexpr int kForcedModeQp = kMaxQp + 1;

// A "SliceArgument" of 0 or less means one slice.
int slice_count(const EncoderParams& params) {
    return std::max(params.settings.SliceArgument, 1);
}

// Rows of macroblocks in a frame or a field, or of pairs under MBAFF.
int picture_rows(const EncoderParams& params) {
    return params.mb_geometry.height / (params.settings.InterlaceMode == kProgressive ? 1 : 2);
}

// Each slice takes the whole rows of its share and hands the fraction on; the last one takes the rest.
std::vector<SliceArea> split_into_slices(int rows, int count) {
    // Ten rows in four slices make a share of 2.5. The amounts due are 2.5, 3 and 2.5, so the
    // slices take 2, 3 and 2 rows, and the last takes the remaining 3.
    const double share = static_cast<double>(rows) / count;
    std::vector<SliceArea> areas;
    double due = share;
    int first_row = 0;
    for (int i = 0; i < count; ++i) {
        const int row_count = i + 1 < count ? static_cast<int>(due) : rows - first_row;
        areas.push_back({first_row, row_count});
        first_row += row_count;
        due = due + share - row_count;
    }
    return areas;
}

// A job that found the queue full would run inside the job that submits it.
std::size_t room_for_all_jobs(const EncoderParams& params) {
    return slice_count(params) + picture_rows(params);
}

// Some players want a filler NAL unit at the end of every access unit.
int closing_filler_bytes(const EncoderSettings& settings) {
    return has_hd_dvd_access_units(settings.VideoType) ? min_filler_nal_bytes(true) : 0;
}

// Runs once per picture, before the first pass, because the headers and the slice jobs read what
// it sets. The picture borrows the coder's macroblock array, which the next picture overwrites.
void begin_picture_output(PictureCoder& coder, CodingPicture& picture, DpbEntry& recon) {
    const EncoderSettings& settings = coder.params.settings;
    picture.mb_info = coder.mb_info.data();
    picture.initial_cpb_removal_delay =
        picture.is_idr() ? rc_initial_cpb_removal_delay(coder.rate_control, picture) : 0;

    PicturePass& pass = coder.pass;
    pass.picture = &picture;
    pass.recon = &recon;
    pass.nal_unit_type = picture.is_idr() ? NalUnitType::IdrSlice : NalUnitType::Slice;
    pass.nal_ref_idc = picture.is_reference() ? kNalRefPicture : kNalRefNone;
    if (picture.is_idr()) pass.nal_ref_idc = kNalRefHighest;
    // No other picture is predicted from a non-reference picture, so its reconstruction is
    // filtered just for "CalcQuality".
    pass.deblock = settings.DeblockMode != kDeblockOff && (picture.is_reference() || settings.CalcQuality);
    pass.deblock_params = make_deblock_params(coder.params, picture, recon);
}

// Bundles the arguments of one weighting job, as a job takes a single object. It owns nothing, and
// what it points to must last until the job is done.
struct WeightingJob {
    const EncoderParams* params;
    DpbEntry* reference;
    const PredWeight* weights;
};

void run_weighting_job(WeightingJob& job) {
    make_weighted_copies(*job.params, *job.reference, *job.weights);
}

void weight_references(PictureCoder& coder, const CodingPicture& picture) {
    const RefStructure structure = picture.own_structure();
    std::array<WeightingJob, kMaxReferences> jobs;
    for (int ref = 0; ref < picture.ref_count[structure][0]; ++ref) {
        jobs[ref] = {&coder.params, picture.ref_list[structure][0][ref], &picture.weights[0][ref]};
        job_group_submit(coder.jobs, make_job<run_weighting_job>(jobs[ref]));
    }
    // The jobs point into the local array, so they must have finished before it goes out of scope.
    job_group_wait(coder.jobs);
}

// Slices were coded in parallel but are appended in picture order. Rate control hears of them
// here, one by one, on the calling thread.
void append_slices(PictureCoder& coder, CodingPicture& picture) {
    SliceStats total;
    for (const SliceContext& slice : coder.slices) {
        const SliceEntropy& entropy = slice.entropy;
        append_nal_unit(coder.access_unit, entropy.writer, coder.pass.nal_unit_type, coder.pass.nal_ref_idc,
                        entropy.min_payload_bytes);
        rc_end_slice(coder.rate_control, entropy.stats);
        total += entropy.stats;
    }
    picture.min_qp = total.min_qp;
    picture.max_qp = total.max_qp;
    picture.average_qp = static_cast<double>(total.qp_sum) / coder.params.picture_mb_count();
}

// Builds the whole access unit afresh, up to its filler, and returns the bits that it will have.
std::int64_t encode_picture_pass(PictureCoder& coder, CodingPicture& picture, const UserDataItem* host_item, int qp) {
    // QP 52 is no real QP but the request for forced mode. The slices get 51 together with the
    // flag, and the flag outlives this pass.
    if (qp == kForcedModeQp) coder.forced_mode = true;
    coder.pass.qp = std::min(qp, kMaxQp);
    coder.pass.forced = coder.forced_mode;
    rc_begin_picture(coder.rate_control);
    aq_build_qp_map(coder.aq_maps, picture, coder.pass.qp);
    write_access_unit_headers(coder.access_unit, picture, host_item);

    // The slice jobs read the QP map and the pass settings, so both must be final by now. Nothing
    // may read the slices' writers until the wait is over.
    for (SliceContext& slice : coder.slices) job_group_submit(coder.jobs, make_job<slice_job>(slice, &slice));
    job_group_wait(coder.jobs);
    append_slices(coder, picture);
    // The closing filler is not written until finish_picture, but it counts towards the size that
    // rate control judges.
    return bitwriter_bit_count(coder.access_unit.au_writer) + 8 * closing_filler_bytes(coder.params.settings);
}

int qp_for_another_pass(const EncoderSettings& settings, int qp, std::int64_t bits, std::int64_t excess) {
    // Live mode goes straight to the last resort, so a picture takes at most two passes.
    if (settings.LiveMode) return kForcedModeQp;
    int step = 1;
    // For 1000 bits, an excess of 400 raises the QP by 1, 600 by 3 and 800 by 8.
    if (excess > bits / 2) step = 3;
    if (excess > 3 * bits / 4) step = 8;
    return std::min(qp + step, kForcedModeQp);
}

// Returns the bits of the last pass. A picture that is too large even in forced mode stays as it is.
std::int64_t encode_until_it_fits(PictureCoder& coder, CodingPicture& picture, const UserDataItem* host_item,
                                  const DrainState& drain) {
    // Rate control is asked for a QP just once. Each retry raises it by at least 1, for instance
    // 50, 51, 52, so the loop ends at forced mode at the latest.
    for (int qp = rc_picture_qp(coder.rate_control, picture);;) {
        const std::int64_t bits = encode_picture_pass(coder, picture, host_item, qp);
        const std::int64_t excess = rc_check_picture_size(coder.rate_control, bits, drain);
        if (excess <= 0 || qp == kForcedModeQp) return bits;
        qp = qp_for_another_pass(coder.params.settings, qp, bits, excess);
    }
}

void finish_picture(PictureCoder& coder, CodingPicture& picture) {
    if (coder.pass.deblock) run_deblock_passes(coder.slices, coder.jobs);
    // The filler is asked for after rc_end_picture has been given the final size, and the buffer
    // state is noted last.
    append_filler(coder.access_unit, rc_filler_bytes(coder.rate_control) + closing_filler_bytes(coder.params.settings));
    picture.cpb_state = rc_cpb_state(coder.rate_control);
}

}  // namespace

// The pools and tables depend on `params`, which is declared first. `pass` points at the coder's
// own tables and the slices hold references into the coder, so it must stay where it was built. A
// deque leaves its elements in place as it grows.
PictureCoder::PictureCoder(const CodingContext& context, RateControlFacade& facade, int processors)
    : params(context.params),
      rate_control(facade),
      quant_tables(params),
      aq_maps(params),
      mb_info(params.picture_mb_count()),
      access_unit(params),
      coding_pool(processors, room_for_all_jobs(params)),
      jobs(coding_pool, std::max(slice_count(params), kMaxReferences)) {
    for (int address = 0; address < params.picture_mb_count(); ++address) mb_info[address].address = address;
    pass.quant_tables = &quant_tables;
    pass.qp_map = aq_maps.qp_map.data();
    for (const SliceArea& area : split_into_slices(picture_rows(params), slice_count(params))) {
        slices.emplace_back(context, pass, coding_pool, area);
    }
}

void encode_picture(PictureCoder& coder, CodingPicture& picture, DpbEntry& recon, const UserDataItem* host_item,
                    const DrainState& drain) {
    const bool disposable = picture.type == PictureType::B;
    begin_picture_output(coder, picture, recon);
    if (picture.weighted) weight_references(coder, picture);
    picture_detail_measure(coder.params, picture);

    // Forced mode lasts over one B picture at most. If a P picture ends in it, the B picture after
    // it starts in it and clears it afterwards; a picture of another type clears it before its
    // first pass.
    if (!disposable) coder.forced_mode = false;
    const std::int64_t bits = encode_until_it_fits(coder, picture, host_item, drain);
    if (disposable) coder.forced_mode = false;

    rc_end_picture(coder.rate_control, bits);
    finish_picture(coder, picture);
}

}  // namespace trelvideo
