/*
 * Measures coding quality and keeps the running totals of a stream. For each picture
 * count_coded_picture runs first; when quality is measured, picture_squared_error supplies the
 * error that update_quality_statistics adds to the sum and turns into PSNR. Errors are summed and
 * converted afterwards, so the overall PSNR comes from the total error and is not a mean of the
 * pictures' decibels. print_statistics reads the same totals and changes none of them.
 */
#include "engine/statistics.h"

#include <cmath>

#include "kernels/kernel_table.h"

namespace trelvideo {
namespace {

constexpr int kFirstTableMode = 2;

// The width and height of every coded plane, also of a chroma field, are multiples of 8.
std::uint64_t plane_sse(const std::uint8_t* source, const std::uint8_t* recon, const PlaneGeometry& geometry,
                        bool field) {
    constexpr int kTile = 8;
    const auto ssd = kernels().ssd[kWidth8].strided;
    // A field takes every second line: the stride doubles and the height halves, so a plane of
    // 1088 lines is read as 544 lines in 68 rows of tiles. The pointers must already be at the
    // field's own first line.
    const Stride stride = Stride{geometry.stride} << field;
    // 64 bits are needed: a 1920x1088 plane that is wrong by 255 everywhere sums to 135834624000.
    std::uint64_t sum = 0;
    for (int y = 0; y < geometry.height >> field; y += kTile) {
        for (int x = 0; x < geometry.width; x += kTile) {
            sum += ssd(source + y * stride + x, recon + y * stride + x, stride, stride, kTile);
        }
    }
    // The kernels are done, and the callers go on to floating-point arithmetic.
    simd_state_reset();
    return sum;
}

// The peak is 255, so a mean squared error of 1 gives 10 log10(65025), about 48.13 dB. No error,
// or no samples, would make the quotient infinite or undefined and gives 120 instead.
double psnr_from_sse(double samples, double squared_error) {
    constexpr double kPerfect = 120;  // dB
    if (squared_error == 0 || samples == 0) return kPerfect;
    return 10 * std::log10(samples * (255 * 255) / squared_error);
}

// `frames` is the number of frames that the error was summed over; a field is half of one.
PlaneMeasures psnr_of(const PlaneMeasures& error, double frames, const EncoderParams& params) {
    const double luma = frames * params.luma_geometry.size;
    const double chroma = frames * params.chroma_geometry.size;
    // The combined figure weighs each sample alike, so in 4:2:0 luma counts for two thirds of it.
    // In a monochrome stream cb and cr keep their defaults.
    PlaneMeasures psnr{.y = psnr_from_sse(luma, error.y), .all = psnr_from_sse(luma + 2 * chroma, error.all)};
    if (params.sps.has_chroma()) {
        psnr.cb = psnr_from_sse(chroma, error.cb);
        psnr.cr = psnr_from_sse(chroma, error.cr);
    }
    return psnr;
}

// Gives 0 for an empty count, so that the figures can be printed before any picture is coded.
double average(double sum, double count) {
    return count > 0 ? sum / count : 0;
}

double frames_per_second(const EncoderStatistics& statistics) {
    // The time is in milliseconds: 50 frames in 2000 ms make 25 fps.
    return average(statistics.frames_coded * 1000.0, statistics.elapsed_ms);
}

void print_summary(std::FILE* file, const EncoderStatistics& statistics) {
    std::fprintf(file, "\n\nSummary information:\n");
    std::fprintf(file, "Number of coded frames  %d\n", static_cast<int>(statistics.frames_coded));
    std::fprintf(file, "Total encoding time     %d ms\n", static_cast<int>(statistics.elapsed_ms));
    std::fprintf(file, "Average time per frame  %2.3f ms\n", average(statistics.elapsed_ms, statistics.frames_coded));
    std::fprintf(file, "Average speed achieved  %.1f fps \n", frames_per_second(statistics));
    std::fprintf(file, "Average bitrate         %.2f kbit/sec @ %.3f Hz\n", statistics.kbit_per_second,
                 statistics.frame_rate);

    const PlaneMeasures& psnr = statistics.overall_psnr;
    // The quality block is left out unless a PSNR above zero has been recorded.
    if (psnr.all <= 0) return;
    std::fprintf(file, "\nOverall PSNR (Y)        %6.3f dB\n", psnr.y);
    std::fprintf(file, "Overall PSNR (U)        %6.3f dB\n", psnr.cb);
    std::fprintf(file, "Overall PSNR (V)        %6.3f dB\n", psnr.cr);
    std::fprintf(file, "Overall PSNR (A)        %6.3f dB\n", psnr.all);
}

void append_table_line(std::FILE* file, const EncoderStatistics& statistics) {
    // The position at the end is the file's size, so the heading goes only into an empty file and
    // later runs add lines below it.
    std::fseek(file, 0, SEEK_END);
    if (std::ftell(file) == 0) std::fprintf(file, "Count Speed BitRate  FRate  YPSNR  UPSNR  VPSNR  PSNR\n");
    std::fprintf(file, "%5d %5.1f %8.2f %6.3f", static_cast<int>(statistics.frames_coded),
                 frames_per_second(statistics), statistics.kbit_per_second, statistics.frame_rate);

    const PlaneMeasures& psnr = statistics.overall_psnr;
    if (psnr.all > 0) std::fprintf(file, " %6.3f %6.3f %6.3f %6.3f", psnr.y, psnr.cb, psnr.cr, psnr.all);
    std::fprintf(file, "\n");
}

}  // namespace

PlaneMeasures picture_squared_error(const EncoderParams& params, const CodingPicture& picture, const DpbEntry& recon) {
    const bool field = picture.is_field();
    const auto chroma_error = [&](int plane) {
        return plane_sse(picture.src_chroma[plane], recon.chroma[plane], params.chroma_geometry, field);
    };
    const std::uint64_t y = plane_sse(picture.src_luma, recon.luma, params.luma_geometry, field);
    const std::uint64_t cb = chroma_error(kCb);
    const std::uint64_t cr = chroma_error(kCr);
    // The total is formed in integers, so it is exact before the conversion to double.
    return {static_cast<double>(y), static_cast<double>(cb), static_cast<double>(cr), static_cast<double>(y + cb + cr)};
}

void count_coded_picture(EncoderStatistics& statistics, const EncoderParams& params, const CodingPicture& picture,
                         std::size_t bytes) {
    const VuiParams& vui = params.sps.vui;
    // A frame coded as two fields counts once, with its second field.
    if (!picture.is_first_field()) ++statistics.frames_coded;
    statistics.fields_coded += picture.duration;
    statistics.kilobits += static_cast<double>(bytes) * 8 / 1000;
    // Durations are in field periods, which are the ticks of the VUI clock. With time_scale 50 and
    // num_units_in_tick 1, 4000 kilobits over 100 fields make 4000 * 50 / 100 = 2000 kbit/s.
    statistics.kbit_per_second = average(statistics.kilobits * vui.time_scale / vui.num_units_in_tick,
                                         static_cast<double>(statistics.fields_coded));
    // From here on the values describe the latest picture and replace those of the one before.
    statistics.cpb_before = picture.cpb_state.before;
    statistics.cpb_after = picture.cpb_state.after;
    statistics.cpb_removal_delay = picture.cpb_removal_delay;
    statistics.min_qp = picture.min_qp;
    statistics.max_qp = picture.max_qp;
    statistics.average_qp = picture.average_qp;
}

void update_quality_statistics(EncoderStatistics& statistics, const EncoderParams& params, const PlaneMeasures& error) {
    PlaneMeasures& sum = statistics.sse;
    sum = {sum.y + error.y, sum.cb + error.cb, sum.cr + error.cr, sum.all + error.all};
    // A field picture has half the samples of a frame, hence 0.5.
    statistics.psnr = psnr_of(error, params.sps.field_pictures ? 0.5 : 1.0, params);
    statistics.overall_psnr = psnr_of(sum, statistics.frames_coded, params);
}

void print_statistics(std::FILE* file, const EncoderStatistics& statistics, int mode) {
    if (mode >= kFirstTableMode) {
        append_table_line(file, statistics);
    } else {
        print_summary(file, statistics);
    }
}

}  // namespace trelvideo
