/*
 * Runs an encoding session on the engine that an instance holds. Opening applies the options and
 * starts the engine, each submitted picture is wrapped in a FrameSubmission and handed over, and
 * finishing ends the sequence, closes the engine and lets go of the stream. The steps share two
 * flags of the instance. A failed end of sequence sets `aborted`, after which frames are refused
 * and the finish aborts the engine. `flushed` spares the finish a second end of sequence, until
 * another frame is accepted.
 */
#include "api/session.h"

#include <array>
#include <optional>

#include "api/chapters.h"
#include "api/output_stream.h"
#include "kernels/cpu.h"

namespace trelvideo {
namespace {

struct InputFormat {
    std::uint32_t fourcc;
    ColourSourceCode source;
};

// Several FOURCCs may share a source, as YUY2 and YUYV do. The count must match the rows: a larger
// one would add zeroed entries, and a FOURCC of 0 would then be found.
constexpr std::array<InputFormat, 11> kInputFormats{{
    {TREL_FOURCC_YV12, ColourSourceCode::Yv12},
    {TREL_FOURCC_I420, ColourSourceCode::I420},
    {TREL_FOURCC_YUY2, ColourSourceCode::Yuy2},
    {TREL_FOURCC_YUYV, ColourSourceCode::Yuy2},
    {TREL_FOURCC_UYVY, ColourSourceCode::Uyvy},
    {TREL_FOURCC_VUYA, ColourSourceCode::Vuya},
    {TREL_FOURCC_BGR3, ColourSourceCode::Bgr3},
    {TREL_FOURCC_BGR4, ColourSourceCode::Bgra},
    {TREL_FOURCC_BGRA, ColourSourceCode::Bgra},
    {TREL_FOURCC_R24C, ColourSourceCode::R24c},
    {TREL_FOURCC_R32C, ColourSourceCode::R32c},
}};

std::optional<ColourSourceCode> colour_source_of(std::uint32_t fourcc) {
    for (const InputFormat& format : kInputFormats) {
        if (format.fourcc == fourcc) return format.source;
    }
    return std::nullopt;
}

// The options build on the settings that the engine holds, so a pass carries over to the next session.
bool start_engine(trelVideoInstance& instance, OptionReader options) {
    IAVCEncoder& engine = *instance.engine;
    PictureSize size;
    // Nothing has changed yet when this fails, so there is nothing to put back.
    if (engine.get_settings(instance.settings.get(), &size) != kOk) return false;
    // A copy by value, since the options are written into the instance's own settings and a
    // failure has to restore what the engine had.
    EncoderSettings earlier_settings = *instance.settings;
    const ChapterMark* const earlier_chapters = instance.chapter_list;
    Multipass& multipass = instance.multipass;
    OutputStream* const earlier_meta_stream = multipass.meta_stream;
    // The earlier settings may point into these, so they last until the new statistics, if any, are in use.
    AlignedBuffer<std::uint8_t> earlier_statistics = std::move(multipass.stats_data);
    // The order matters: the options have to be in the settings before the engine takes them, and
    // the engine starts only with settings that it has accepted.
    if (init_multipass_options(instance, options) && engine.set_settings(instance.settings.get(), &size) == kOk &&
        engine.init(instance.callback.get(), sizeof(UserInfoBlock)) == kOk) {
        // Without new statistics the earlier ones return to the instance, because the settings may
        // still refer to them. Otherwise they go out of scope here, when the engine already runs
        // on the new ones.
        if (multipass.stats_data.empty()) multipass.stats_data = std::move(earlier_statistics);
        return true;
    }
    // The host need not keep alive what came with a call that failed.
    engine.set_settings(&earlier_settings, &size);
    instance.chapter_list = earlier_chapters;
    // Assigning a whole new value also resets the members not named here, so nothing that the
    // failed options set is left behind.
    multipass = {.meta_stream = earlier_meta_stream, .stats_data = std::move(earlier_statistics)};
    return false;
}

// Chapter marks count frames as the time stamps do: from the first frame's number, and across the host's gaps.
std::uint32_t next_frame_number(const trelVideoInstance& instance, const FrameOptions& options) {
    // Both offsets count fields, hence the halving: with 10 frames in, a PicNumOffset of 0 and a
    // frame offset of 4, the next frame is number 12. An odd sum rounds down.
    const auto field_offset = static_cast<std::uint32_t>(instance.settings->PicNumOffset) + options.frame_offset;
    return current_statistics(instance).frames_in + field_offset / 2;
}

// Copies no pixels or user info: the submission points to the host's memory, which has to stay
// valid until put_frame returns. A chapter distance of 0 means that the mark falls on this very
// frame, and sets the flag.
FrameSubmission make_submission(const FrameDescriptor& frame, ColourSourceCode source, const FrameOptions& options,
                                int chapter_distance) {
    // May be null; the length is then 0, so that the engine sees empty user info and not a block
    // at a null address.
    const auto* user_info = reinterpret_cast<const std::uint8_t*>(options.user_info);
    return {
        .pixels = static_cast<const std::uint8_t*>(frame.pixels),
        .width = frame.width,
        .height = frame.height,
        .stride = frame.stride,
        .colour_source = source,
        .user_info = {user_info, user_info ? sizeof(UserInfoBlock) : 0},
        .chapter_flag = chapter_distance == 0,
        .chapter_distance = chapter_distance,
        .pic_struct = options.pic_struct_code,
        .time_offset = static_cast<int>(options.frame_offset),
        .preview_descriptor = options.preview_descriptor,
        .user_data_item = options.user_data_item,
        .user_data_block = options.user_data_block,
    };
}

// The frames still held are flushed before the stream is ended, and a failed flush skips the
// second call. `flushed` is set even on failure, which does no harm because finish_session looks
// at `aborted` first.
void end_sequence(trelVideoInstance& instance) {
    if (instance.engine->flush() != kOk || instance.engine->end_of_stream() != kOk) instance.aborted = true;
    instance.flushed = true;
}

void print_summary(const trelVideoInstance& instance) {
    constexpr const char* kRule = "--------------------------------------------------------------------------------";
    // Taken once, so that all the lines below describe the same moment.
    const EncoderStatistics statistics = current_statistics(instance);
    const PlaneMeasures& psnr = statistics.overall_psnr;
    const trelPrinter print = instance.host.inf_printf;
    print("\nH.264 Encoding Done.");
    print(kRule);
    print("Frames: %d incoming, %d encoded", statistics.frames_in, statistics.frames_coded);
    // Eight bits to the byte: 800 kbits are shown as 100 kbytes.
    print("Bits written: %.2f kbits (%.2f kbytes)", statistics.kilobits, statistics.kilobits / 8);
    print("Avg. Bitrate: %.2f kbits per second", statistics.kbit_per_second);
    if (instance.settings->CalcQuality) print("Overall PSNR: Y=%.2f U=%.2f V=%.2f", psnr.y, psnr.cb, psnr.cr);
    print("Time elapsed: %.2f seconds", statistics.elapsed_ms / 1000.0);
    print(kRule);
}

}  // namespace

bool open_session(trelVideoInstance& instance, OutputStream* stream, OptionReader options) {
    instance.trace(TREL_TRACE_LIFE_CYCLE, "H.264/AVC: Initalizing encoder instance ...");
    // The stream is checked before the engine is touched, so a bad stream leaves the engine's
    // settings alone.
    if (!stream) return false;
    if (const char* missing = missing_output_function(*stream)) {
        instance.host.err_printf("H.264/AVC Error: The output stream lacks its %s function.", missing);
        return false;
    }
    if (!start_engine(instance, options)) {
        instance.trace(TREL_TRACE_LIFE_CYCLE, "H.264/AVC: \t \t failed.");
        return false;
    }
    open_multipass(instance);
    // Set after the steps that can fail, so a result of false leaves the instance's stream as it
    // was. What follows clears the state of an earlier session.
    instance.stream = stream;
    instance.frame_options = {};
    instance.aborted = false;
    instance.flushed = false;
    instance.last_stamps.reset();
    return true;
}

bool submit_frame(trelVideoInstance& instance, const FrameDescriptor& frame, OptionReader options) {
    // Holds until open_session clears the flag.
    if (instance.aborted) return false;
    const auto source = colour_source_of(frame.fourcc);
    if (!source) {
        print_fourcc(instance.host.err_printf, "%s color space isn't supported", frame.fourcc);
        return false;
    }
    const FrameOptions parsed = parse_put_frame_options(instance, options);
    // The options are parsed first because their frame offset moves the frame number, and the
    // number is taken before put_frame so that it does not count this frame.
    const int chapter_distance = frames_to_next_mark(instance.chapter_list, next_frame_number(instance, parsed));
    const FrameSubmission submission = make_submission(frame, *source, parsed, chapter_distance);
    if (instance.engine->put_frame(&submission) != kOk) return false;

    // Only now, since the host need not keep alive what came with a refused frame.
    instance.frame_options = parsed;
    // A frame accepted after a flush needs an end of sequence of its own, which finish_session
    // would otherwise leave out.
    instance.flushed = false;
    return true;
}

bool flush_session(trelVideoInstance& instance, bool abort) {
    if (abort || instance.aborted) {
        instance.host.inf_printf("H.264/AVC: Abort");
        instance.engine->abort();
    } else {
        instance.host.inf_printf("H.264/AVC: Flush");
        end_sequence(instance);
    }
    // An abort that was asked for counts as success. Without one the result is false when the
    // session had already been aborted or when end_sequence has just failed.
    return abort || !instance.aborted;
}

// Three ways lead to done(): an abort, an end of sequence, or nothing more when a flush has
// already ended it. The steps after done() run whatever it returned, so a failure still closes the
// session.
bool finish_session(trelVideoInstance& instance, bool abort) {
    if (abort || instance.aborted) {
        instance.engine->abort();
    } else if (!instance.flushed) {
        end_sequence(instance);
    }
    const bool closed = instance.engine->done() == kOk;
    instance.stream = nullptr;
    simd_state_reset();
    close_multipass(instance);
    return closed && (abort || !instance.aborted);
}

bool close_session(trelVideoInstance& instance, bool abort) {
    instance.trace(TREL_TRACE_LIFE_CYCLE, "H.264/AVC: %s encoding session ...", abort ? "Aborting" : "Finishing");
    const bool finished = finish_session(instance, abort);
    // Printed after the finish, so that the figures include what the end of the sequence still
    // brought out of the engine.
    print_summary(instance);
    return finished;
}

EncoderStatistics current_statistics(const trelVideoInstance& instance) {
    EncoderStatistics statistics;
    instance.engine->get_statistics(&statistics);
    return statistics;
}

}  // namespace trelvideo
