// Times the shared library on a Y4M clip held in memory: High profile, progressive, fixed QP, unless told otherwise.
// It prints one line of name=value pairs.

#include <sys/resource.h>
#include <trelvideo/trelvideo.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <ctime>
#include <limits>
#include <span>
#include <string_view>

#include "y4m.h"

namespace {

// main() prints the names in kFields right after this text, so the last line of the literal ends
// without a list of its own.
constexpr const char* kUsage = R"(usage: encoder_bench clip.y4m [name=value ...]
  frames=N      code N frames, repeating the clip if it is shorter
  output=FILE   keep the stream
  qp=N          the quantiser of I, P and B pictures alike
  calc_quality=1 also measures the luma PSNR. It is one of these fields of trelVideoSettings:
 )";

// The pointer to member lets a word of the command line select a field at run time. The listed
// fields must therefore all be std::int32_t.
struct Field {
    std::string_view name;
    std::int32_t trelVideoSettings::*member;
};

// The field is written once and yields both halves: FIELD(bit_rate) becomes {"bit_rate",
// &trelVideoSettings::bit_rate}. The name comes from a string literal and so ends in a zero byte,
// which the "%s" uses of field.name.data() below depend on.
#define FIELD(name) \
    { #name, &trelVideoSettings::name }
// One table serves the parser, the report of repairs and the help text. A field added here becomes
// settable, reported and listed without further code.
constexpr auto kFields = std::to_array<Field>({
    FIELD(profile_id),
    FIELD(interlace_mode),
    FIELD(entropy_coding_mode),
    FIELD(slice_arg),
    FIELD(use_deblocking_filter),
    FIELD(idr_interval),
    FIELD(scene_change_detection),
    FIELD(reordering_delay),
    FIELD(adaptive_b_frames),
    FIELD(b_slice_reference),
    FIELD(b_slice_pyramid),
    FIELD(bit_rate_mode),
    FIELD(bit_rate),
    FIELD(quant_pI),
    FIELD(quant_pP),
    FIELD(quant_pB),
    FIELD(quant_optimization),
    FIELD(masking_type),
    FIELD(masking_strength),
    FIELD(num_reference_frames),
    FIELD(search_range),
    FIELD(inter_search_shape),
    FIELD(me_subpel_mode),
    FIELD(me_weighted_p_mode),
    FIELD(use_hadamard_transform),
    FIELD(rd_optimization),
    FIELD(fast_rd_optimization),
    FIELD(fast_multi_ref_me),
    FIELD(fast_sub_block_me),
    FIELD(enable_fast_intra_decisions),
    FIELD(enable_fast_inter_decisions),
    FIELD(enable_intra_4x4),
    FIELD(enable_intra_8x8),
    FIELD(enable_inter_4x4),
    FIELD(enable_inter_8x8),
    FIELD(cpu_opt),
    FIELD(num_threads),
    FIELD(calc_quality),
});
#undef FIELD

// The complaint reaches the user through the handler in main(), which prints it and returns 1.
void require(bool condition, const std::string& complaint) {
    if (!condition) throw std::runtime_error(complaint);
}

// ---- The task

struct Task {
    trelVideoSettings settings;
    int frames = 0;  // 0: as many as the clip has
    std::string output;
};

// std::from_chars stops at the first character that does not belong to the number, so "12x" leaves
// `end` at the x and is refused. An empty text or one beyond the range of int comes back as an
// error. Looking at *end is valid even at the end of the text, because a std::string keeps a zero
// byte there.
int parse_number(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    require(error == std::errc{} && *end == '\0', '"' + text + "\" is not a number");
    return value;
}

void apply_assignment(Task& task, const std::string& word) {
    // The first sign splits the word, so a value may hold further ones: "output=a=b" names the
    // file "a=b".
    const std::size_t sign = word.find('=');
    require(sign != std::string::npos, "expected name=value, not " + word);
    const std::string name = word.substr(0, sign);
    const std::string value = word.substr(sign + 1);
    if (name == "output") {
        task.output = value;
    } else if (name == "frames") {
        task.frames = parse_number(value);
    } else if (name == "qp") {
        // This short form is no field of the settings, so it has to be caught before the search of
        // kFields, which would refuse it.
        task.settings.quant_pI = task.settings.quant_pP = task.settings.quant_pB = parse_number(value);
    } else {
        const auto field = std::ranges::find(kFields, name, &Field::name);
        require(field != kFields.end(), "no setting is called " + name);
        task.settings.*field->member = parse_number(value);
    }
}

void print_nothing(const char*, ...) {}

// The three printers get a function that drops its arguments, which keeps messages out of the
// output and their cost out of the timing. Other names get null. `name` must not be null itself.
trelFunction quiet_printers(const char* name) {
    const std::string_view wanted = name;
    const bool printer = wanted == "err_printf" || wanted == "wrn_printf" || wanted == "inf_printf";
    return printer ? reinterpret_cast<trelFunction>(print_nothing) : nullptr;
}

// Raises the level as far as needed and repairs the rest. A figure for other settings than those asked for would
// mislead, so each repair of a listed field is reported.
void repair_settings(trelVideoSettings& settings) {
    constexpr int kRounds = 4;
    // The copy has to be taken before the first check, since the checks change `settings` in
    // place.
    const trelVideoSettings asked = settings;
    // The flag for the level goes with this first call alone; the rounds after it repair at the
    // level it has settled on. Their results are not looked at, and encode() complains if the
    // library still refuses the settings.
    trelVideoChkSettings(quiet_printers, &settings, TREL_CHECK_FIX | TREL_CHECK_MINIMUM_LEVEL, 0);
    for (int round = 0; round < kRounds; ++round) trelVideoChkSettings(quiet_printers, &settings, TREL_CHECK_FIX, 0);
    for (const Field& field : kFields) {
        if (settings.*field.member == asked.*field.member) continue;
        std::fprintf(stderr, "encoder_bench: %s was changed to %d\n", field.name.data(), settings.*field.member);
    }
}

// The order matters: the defaults fill the whole structure, the clip's format replaces some of
// them, the user's words override both, and the repair sees the final wish.
Task describe_task(const VideoFormat& video, std::span<char*> assignments) {
    Task task;
    trelVideoDefaults(&task.settings, TREL_PRESET_HIGH, TREL_NTSC);
    task.settings.def_horizontal_size = video.width;
    task.settings.def_vertical_size = video.height;
    task.settings.frame_rate = video.frame_rate;
    task.settings.interlace_mode = TREL_INTERLACE_PROGRESSIVE;
    task.settings.bit_rate_mode = TREL_RATE_FIXED_QP;
    for (const char* word : assignments) apply_assignment(task, word);
    repair_settings(task.settings);
    return task;
}

using Clip = std::vector<std::vector<std::uint8_t>>;

// Loading the whole clip beforehand keeps file reading and parsing out of the measured time.
Clip load_clip(VideoSource& source, int max_frames) {
    Clip clip;
    // The count is tested before the read, so no frame beyond the limit is fetched. The frame is
    // moved into the clip, and `frame = {}` gives the next read a fresh vector.
    for (std::vector<std::uint8_t> frame; std::ssize(clip) < max_frames && source.read(frame); frame = {}) {
        clip.push_back(std::move(frame));
    }
    // encode() takes an index modulo the size of the clip, so an empty clip must not get that far.
    require(!clip.empty(), "the clip has no frames");
    return clip;
}

// ---- Measuring

// Counts and hashes (64-bit FNV-1a) the coded bytes, writes them to a file if there is one, and keeps the PSNR.
struct MeasuringStream : OutputStream {
    // The callbacks are plain function pointers, so the lambdas capture nothing and find their
    // object by casting the stream pointer back. That holds because the pointer passed to
    // trelVideoInit() is the base of a MeasuringStream.
    explicit MeasuringStream(std::FILE* destination) : OutputStream{}, file(destination) {
        usable_bytes = [](OutputStream*) { return kRoom; };
        // Each request hands out the same buffer. The bytes must therefore be used up in confirm,
        // before the next request lets them be overwritten.
        request = [](OutputStream* stream, std::int32_t) { return static_cast<MeasuringStream*>(stream)->room.data(); };
        confirm = [](OutputStream* stream, std::int32_t size) { static_cast<MeasuringStream*>(stream)->take(size); };
        auxinfo = [](OutputStream* stream, std::uint32_t, std::uint32_t id, void* data, std::int32_t) {
            // Other records are ignored. A later statistics record replaces the figure of an
            // earlier one, so the last one counts.
            if (id != TREL_RECORD_ENCODING_STATS) return 0;
            static_cast<MeasuringStream*>(stream)->psnr = static_cast<EncodingStatsRecord*>(data)->overall_psnr.y;
            return 0;
        };
    }

    // `size` must not exceed kRoom. The hash runs byte by byte and is carried from call to call,
    // so it depends on the stream alone and not on how it was cut into pieces. The multiplication
    // wraps at 64 bits, as FNV-1a intends.
    void take(std::size_t size) {
        for (const std::uint8_t byte : std::span(room).first(size)) checksum = (checksum ^ byte) * 0x100000001B3;
        bytes += size;
        // A failed write sets the error flag of the file, which run() looks at after the encoding.
        if (file) std::fwrite(room.data(), 1, size, file);
    }

    static constexpr std::int32_t kRoom = 65536;

    // Null if the stream is not kept. run() owns the file and closes it.
    std::FILE* file;
    std::array<std::uint8_t, kRoom> room{};
    std::uint64_t bytes = 0;
    // The FNV offset basis, which is also the checksum of an empty stream.
    std::uint64_t checksum = 0xCBF29CE484222325;
    double psnr = 0;
};

// What the process has used up to the moment of construction.
struct Usage {
    static double peak_resident_megabytes() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Linux gives ru_maxrss in units of 1024 bytes, so 50000 becomes 51.2 MB. The figure is a
        // peak and never falls; the difference of two readings is the growth beyond the earlier
        // peak.
        return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    }

    // A steady clock is not moved by changes of the system time. Its origin is arbitrary, so only
    // differences mean something.
    double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // std::clock() adds up the time of all threads, so with several of them this can grow faster
    // than the wall time.
    double cpu_seconds = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    double peak_megabytes = peak_resident_megabytes();
};

// Creating and freeing the encoder both happen inside this function, so the two Usage readings
// around the call include them.
void encode(const trelVideoSettings& settings, const VideoFormat& video, const Clip& clip, int frames,
            OutputStream& stream) {
    const std::unique_ptr<trelVideoInstance, decltype(&trelVideoFree)> encoder(trelVideoNew(quiet_printers, &settings),
                                                                               trelVideoFree);
    require(encoder != nullptr, "the library refuses these settings");
    require(trelVideoInit(encoder.get(), &stream, 0, nullptr) == TREL_OK, "not enough memory");
    for (int i = 0; i < frames; ++i) {
        // The modulo repeats a short clip: with 3 frames loaded and 7 to code, the indices run 0,
        // 1, 2, 0, 1, 2, 0.
        const int result = trelVideoPutFrame(encoder.get(), clip[i % clip.size()].data(), video.width, video.width,
                                             video.height, TREL_FOURCC_I420, 0, nullptr);
        require(result == TREL_OK, "the library refuses a frame");
    }
    require(trelVideoDone(encoder.get(), 0) == TREL_OK, "coding failed");
}

void run(const char* clip_name, std::span<char*> assignments) {
    Y4mReader reader(clip_name);
    const Task task = describe_task(reader.format, assignments);
    // Without a positive count the clip is read to its end and coded once. With frames=300 and a
    // clip of 100, all 100 are loaded and coded three times over.
    const Clip clip = load_clip(reader, task.frames > 0 ? task.frames : std::numeric_limits<int>::max());
    const int frames = task.frames > 0 ? task.frames : static_cast<int>(clip.size());
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        task.output.empty() ? nullptr : std::fopen(task.output.c_str(), "wb"), std::fclose);
    // Tested before the encoding, so that a bad path does not cost a whole run.
    require(file || task.output.empty(), "cannot write " + task.output);

    MeasuringStream stream(file.get());
    const Usage before;
    encode(task.settings, reader.format, clip, frames, stream);
    const Usage after;
    // The flush comes first, because a write error may show only when the buffered bytes go out.
    // It follows the second reading and so is not timed.
    require(!file || (std::fflush(file.get()) == 0 && !std::ferror(file.get())), "cannot write " + task.output);

    std::printf("frames=%d fps=%.2f cpu_seconds=%.3f bytes=%" PRIu64 " checksum=%016" PRIx64 " peak_mb=%.1f", frames,
                frames / (after.wall_seconds - before.wall_seconds), after.cpu_seconds - before.cpu_seconds,
                stream.bytes, stream.checksum, after.peak_megabytes - before.peak_megabytes);
    if (task.settings.calc_quality) std::printf(" psnr_y=%.3f", stream.psnr);
    std::puts("");
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 2 || std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stderr);
        for (const Field& field : kFields) std::fprintf(stderr, " %s", field.name.data());
        std::fputs("\n", stderr);
        // Asking for help succeeds with 0, while a missing clip name gives the same text and 1.
        return argc < 2;
    }
    run(argv[1], std::span(argv + 2, argv + argc));
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "encoder_bench: %s\n", error.what());
    return 1;
}
