/*
 * Compares the engine's quality and rate figures with figures worked out here, and checks the text
 * of the printed report. An engine host encodes short clips, and the squared errors between the
 * source frames and the returned previews give the expected PSNR. The test of a very long stream
 * and those of the report fill in the statistics by hand, since they need no encoding.
 */
#include "engine/statistics.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/engine_host.h"
#include "engine/pipeline_fixture.h"
#include "platform/file.h"
#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;

// Sums the squared errors of some rows of frames, plane by plane.
class ErrorSum {
public:
    // The first row and the step select a field: 1 and 2 take the bottom rows of a frame, in
    // chroma as in luma.
    void add(const Frame& source, const Frame& copy, int first_row = 0, int row_step = 1) {
        for (std::size_t plane = 0; plane < source.planes.size(); ++plane) {
            for (int y = first_row; y < source.planes[plane].height; y += row_step) {
                for (int x = 0; x < source.planes[plane].width; ++x) {
                    errors_[plane] += std::pow(source.planes[plane].at(x, y) - copy.planes[plane].at(x, y), 2);
                    ++samples_[plane];
                }
            }
        }
    }

    void expect_psnr(const PlaneMeasures& measured) const {
        EXPECT_NEAR(measured.y, psnr(samples_[0], errors_[0]), 1e-9);
        EXPECT_NEAR(measured.cb, psnr(samples_[1], errors_[1]), 1e-9);
        EXPECT_NEAR(measured.cr, psnr(samples_[2], errors_[2]), 1e-9);
        // The two chroma planes of 4:2:0 have a quarter of the luma samples each, hence 1.5
        // samples for one of luma.
        EXPECT_NEAR(measured.all, psnr(1.5 * samples_[0], errors_[0] + errors_[1] + errors_[2]), 1e-9);
    }

private:
    // A mean squared error of 1 gives 48.13 dB. No error at all gives infinity and not the
    // engine's 120, so this suits only clips that lose something in coding.
    static double psnr(double samples, double error) { return 10 * std::log10(255 * 255 * samples / error); }

    std::array<double, 3> errors_{};
    std::array<double, 3> samples_{};
};

TEST(Statistics, MeasureTheLastPictureAndTheStream) {
    const struct {
        int width, structure, top_first;
    } cases[] = {{16, kProgressive, 1}, {48, kMbaff, 1}, {16, kFieldPictures, 1}, {48, kFieldPictures, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Without B pictures the coding order is the display order, so the last frame of the clip
        // is also the last one coded.
        const EngineChanges changes = {{&S::InterlaceMode, c.structure},
                                       {&S::TopFieldFirst, c.top_first},
                                       {&S::BFramesCount, 0},
                                       {&S::QuantP, 30}};
        const Clip clip = make_clip(Content::Texture, c.width, 32, 5);
        EngineHost host(engine_settings(changes), c.width, 32);
        const Recording encoded = host.encode(clip);
        ASSERT_EQ(host.engine->done(), kOk);
        const EncoderStatistics statistics = host.statistics();

        ErrorSum stream;
        for (std::size_t i = 0; i < clip.size(); ++i) stream.add(clip[i], encoded.previews[i]);
        stream.expect_psnr(statistics.overall_psnr);
        ErrorSum last;
        const bool fields = c.structure == kFieldPictures;
        // The last picture of a field stream is the second field. With the top field first that is
        // the bottom one, which starts at row 1; otherwise it is the top one, at row 0. The flag
        // therefore serves as the first row.
        last.add(clip.back(), encoded.previews.back(), fields ? c.top_first : 0, fields ? 2 : 1);
        last.expect_psnr(statistics.psnr);

        EXPECT_EQ(statistics.frames_in, 5u);
        EXPECT_EQ(statistics.frames_coded, 5u);
        EXPECT_EQ(statistics.average_qp, 30);
        // 1000 bytes, for example, would be 8 kbit in the 0.2 s of five frames, or 40 kbit/s.
        EXPECT_NEAR(statistics.kbit_per_second, encoded.stream.size() * 8 / 1000.0 * 25 / 5, 1e-9);
    }
}

TEST(Statistics, GiveAPerfectPlane120DecibelsAndWhatIsNotMeasuredNone) {
    Frame grey(16, 16);
    for (Plane& plane : grey.planes) std::ranges::fill(plane.samples, 128);
    const auto overall_psnr = [&](const EngineChanges& changes) {
        EngineHost host(engine_settings(changes), 16, 16);
        host.encode({grey});
        return host.statistics().overall_psnr;
    };
    // Flat grey is coded without error, where the formula would give infinity; the engine reports
    // 120 instead.
    EXPECT_THAT(overall_psnr({}), testing::FieldsAre(120, 120, 120, 120));
    // Chroma that is not coded stays at 0 and does not pull down the joint figure, which is that
    // of luma alone.
    EXPECT_THAT(overall_psnr({{&S::ChromaFormat, kMonochrome}}), testing::FieldsAre(120, 0, 0, 120));
    EXPECT_THAT(overall_psnr({{&S::CalcQuality, 0}}), testing::FieldsAre(0, 0, 0, 0));
}

TEST(Statistics, CountMoreSamplesThanFit32Bits) {
    // About 2.1e11 samples, far beyond 2^32. The height is 1088 because 1080 lines are coded in
    // whole macroblocks of 16.
    constexpr double kSamples = 1920.0 * 1088 * 100000;
    EncoderStatistics statistics;
    statistics.frames_coded = 100000;
    // A mean squared error of 255^2 / 10^4 is exactly 40 dB.
    statistics.sse.y = kSamples * 255 * 255 / 1e4;
    update_quality_statistics(statistics, params_with([](S&) {}, 1920, 1080), {});
    EXPECT_NEAR(statistics.overall_psnr.y, 40, 1e-9);
}

// The file after a report on each record, every one through a stream that starts at the file's beginning.
std::string reports(int mode, std::initializer_list<EncoderStatistics> records) {
    const TemporaryDirectory directory;
    // The mode r+ opens an existing file and does not create one.
    directory.write("report", "");
    for (const EncoderStatistics& record : records) {
        // The temporary handle lasts until the end of this statement, so the file is closed before
        // the next report opens it.
        print_statistics(open_file((directory.path() / "report").c_str(), "r+").get(), record, mode);
    }
    return directory.read("report");
}

TEST(StatisticsReport, IsASummaryOrALineOfATableAndAveragesOverNothingAreZero) {
    EncoderStatistics session;
    session.frame_rate = 25;
    session.frames_coded = 50;
    // 400 ms over 50 frames make 8 ms a frame, or 125 frames a second.
    session.elapsed_ms = 400;
    session.kbit_per_second = 1234.5;
    session.overall_psnr = {40.5, 42.25, 43, 41.125};

    EXPECT_EQ(reports(1, {session}),
              "\n\nSummary information:\n"
              "Number of coded frames  50\n"
              "Total encoding time     400 ms\n"
              "Average time per frame  8.000 ms\n"
              "Average speed achieved  125.0 fps \n"
              "Average bitrate         1234.50 kbit/sec @ 25.000 Hz\n"
              "\n"
              "Overall PSNR (Y)        40.500 dB\n"
              "Overall PSNR (U)        42.250 dB\n"
              "Overall PSNR (V)        43.000 dB\n"
              "Overall PSNR (A)        41.125 dB\n");
    // With no frames and no time, the averages must come out as 0 and not as the NaN of 0 / 0.
    EXPECT_THAT(reports(0, {EncoderStatistics{}}),
                testing::EndsWith("Average time per frame  0.000 ms\n"
                                  "Average speed achieved  0.0 fps \n"
                                  "Average bitrate         0.00 kbit/sec @ 0.000 Hz\n"));
    // The second report finds the table begun and adds its line at the end without another
    // heading. It has no PSNR to show, so those columns are left out.
    EXPECT_EQ(reports(2, {session, EncoderStatistics{}}),
              "Count Speed BitRate  FRate  YPSNR  UPSNR  VPSNR  PSNR\n"
              "   50 125.0  1234.50 25.000 40.500 42.250 43.000 41.125\n"
              "    0   0.0     0.00  0.000\n");
}

}  // namespace
}  // namespace trelvideo::test
