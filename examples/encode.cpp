// A small host: encodes Y4M video into an H.264 byte stream, through the public header alone.

#include <trelvideo/trelvideo.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "test_pattern.h"
#include "y4m.h"

namespace {

constexpr const char* kUsage = R"(usage: encode [options] [input.y4m [output.264]]
  Without an input it encodes a generated clip. The output defaults to output.264; - is standard input or output.
  --preset N    a TREL_PRESET_ number of trelvideo/settings.h (default 5, High profile)
  --bitrate N   average rate in kbit/s (default: the preset's)
  --constant    a constant rate, made up with filler where the pictures fall short
  --variable    a variable rate of up to twice the average; without either, the preset's mode
  --qp N        a fixed quantiser, 0 to 51, in place of a bit rate
  --two-pass    analyse the input first, to spend the bits better
)";

// Throws instead of exiting, so that the session, encoder and file are released on the way to the
// handler in main().
void require(bool condition, const std::string& complaint) {
    if (!condition) throw std::runtime_error(complaint);
}

// ---- The command line

struct Arguments {
    // An empty optional means that the user said nothing, so the preset's value stays in force or,
    // for the input, the generated clip is used.
    std::optional<std::string> input;
    std::string output = "output.264";
    int preset = TREL_PRESET_HIGH;
    std::optional<int> kbit_per_second;
    std::optional<int> qp;
    std::optional<int> rate_mode;
    bool two_pass = false;
    bool help = false;
};

// `text` is null when the option was the last word. It then becomes an empty string, which fails
// like any other text that is no number. The whole text must be used up, so "12x" is refused, and
// so is "--qp 52" by its range.
int parse_number(const std::string& option, const char* text, int min, int max) {
    const std::string digits = text ? text : "";
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    require(error == std::errc{} && *end == '\0' && value >= min && value <= max,
            option + " takes a number from " + std::to_string(min) + " to " + std::to_string(max));
    return value;
}

// The list ends with a null pointer, as argv does, and the first increment skips the program name.
Arguments parse_arguments(char** words) {
    Arguments arguments;
    std::vector<std::string> files;
    while (*++words) {
        const std::string word = *words;
        if (word == "--preset") {
            // The inner increment takes the value along with its option. If that hits the null at
            // the end, parse_number() throws, so the loop does not step past the list.
            arguments.preset = parse_number(word, *++words, 0, TREL_PRESET_HD_DVD_AND_BD_MV);
        } else if (word == "--bitrate") {
            arguments.kbit_per_second = parse_number(word, *++words, 1, 100000);
        } else if (word == "--qp") {
            arguments.qp = parse_number(word, *++words, 0, 51);
        } else if (word == "--constant" || word == "--variable") {
            arguments.rate_mode = word == "--constant" ? TREL_RATE_CONSTANT : TREL_RATE_VARIABLE;
        } else if (word == "--two-pass") {
            arguments.two_pass = true;
        } else if (word == "--help" || word == "-h") {
            arguments.help = true;
        } else {
            // A lone "-" counts as a file name, while any other unknown word with a leading dash
            // is an error. The limit of two leaves room for an input and an output.
            require((word == "-" || !word.starts_with('-')) && files.size() < 2,
                    "unexpected " + word + " (try --help)");
            files.push_back(word);
        }
    }
    // Checked after the loop, so that the order of the options makes no difference.
    require(!arguments.qp || !(arguments.kbit_per_second || arguments.rate_mode || arguments.two_pass),
            "--qp goes with no other choice of the rate");
    if (!files.empty()) arguments.input = files[0];
    if (files.size() > 1) arguments.output = files[1];
    return arguments;
}

// ---- What the library calls

void print_nothing(const char*, ...) {}

// The library reports every repair of the settings and ends with a summary. This host keeps quiet about both.
trelFunction get_resource(const char* name) {
    const std::string wanted = name;
    const bool printer = wanted == "err_printf" || wanted == "wrn_printf" || wanted == "inf_printf";
    return printer ? reinterpret_cast<trelFunction>(print_nothing) : nullptr;
}

// Writes the coded bytes to a file or, without one, drops them.
struct FileStream : OutputStream {
    // The lambdas capture nothing, since the callbacks are plain function pointers, and reach the
    // object by casting the stream pointer back to FileStream.
    explicit FileStream(std::FILE* destination) : OutputStream{}, file(destination) {
        usable_bytes = [](OutputStream*) { return kRoom; };
        request = [](OutputStream* stream, std::int32_t) {
            auto& self = *static_cast<FileStream*>(stream);
            // The error flag of a file stays set, so after a failed write every further request
            // gets null instead of a buffer. Session::run() words a failed frame as a write
            // failure for this reason.
            return self.file && std::ferror(self.file) ? nullptr : self.room.data();
        };
        confirm = [](OutputStream* stream, std::int32_t size) {
            auto& self = *static_cast<FileStream*>(stream);
            // Counts what fwrite() accepted, so a short write adds only its real length. Without a
            // file the count stays 0.
            if (self.file) self.bytes_written += std::fwrite(self.room.data(), 1, size, self.file);
        };
        auxinfo = [](OutputStream*, std::uint32_t, std::uint32_t, void*, std::int32_t) { return 0; };
    }

    static constexpr std::int32_t kRoom = 65536;

    std::FILE* file;
    // One buffer serves all requests, so its content must be written out in confirm before the
    // next request.
    std::array<std::uint8_t, kRoom> room{};
    std::uint64_t bytes_written = 0;
};

// Keeps the statistics of the first pass in memory for the second.
struct StatisticsStream : OutputStream {
    // The first pass opens for writing and appends its records; the second opens for reading, asks
    // for the size and reads. Both sessions must therefore be given the same object.
    StatisticsStream() : OutputStream{} {
        auxinfo = [](OutputStream* stream, std::uint32_t, std::uint32_t id, void* data, std::int32_t size) {
            std::string& kept = static_cast<StatisticsStream*>(stream)->statistics;
            if (id == TREL_META_OPEN_READ) return kept.empty() ? kNoStatistics : kHoldsStatistics;
            // A new first pass starts from nothing, whatever an earlier one has left.
            if (id == TREL_META_OPEN_WRITE) kept.clear();
            // Appending by length keeps zero bytes, so the string can hold binary records.
            if (id == TREL_META_WRITE) kept.append(static_cast<const char*>(data), size);
            if (id == TREL_META_GET_SIZE) *static_cast<std::uint32_t*>(data) = kept.size();
            // Reading starts at the beginning each time, as no position is kept, and copies no
            // more than there is.
            if (id == TREL_META_READ) kept.copy(static_cast<char*>(data), size);
            return 0;
        };
        done = [](OutputStream*, std::int32_t) {};
    }

    // The answers to TREL_META_OPEN_READ.
    static constexpr std::int32_t kHoldsStatistics = 0;
    static constexpr std::int32_t kNoStatistics = 1;

    std::string statistics;
};

// ---- Settings

void describe_video(trelVideoSettings& settings, const VideoFormat& video) {
    settings.def_horizontal_size = video.width;
    settings.def_vertical_size = video.height;
    settings.frame_rate = video.frame_rate;
    settings.video_full_range = video.full_range;
    // Only a scan of 'b' means bottom field first. Progressive video gets the other value too, but
    // the next line makes its coding progressive.
    settings.field_order = video.scan == 'b' ? TREL_BOTTOM_FIELD_FIRST : TREL_TOP_FIELD_FIRST;
    // For any other scan the interlace mode of the preset stays.
    if (video.scan == 'p') settings.interlace_mode = TREL_INTERLACE_PROGRESSIVE;
    // A width of 0 leaves the aspect ratio of the preset alone.
    if (video.aspect_width > 0) {
        settings.sar_width = video.aspect_width;
        settings.sar_height = video.aspect_height;
    }
}

// A fixed quantiser excludes the rest. If neither a rate nor a mode was given, the function leaves
// all rate fields of the preset untouched, including its peak and buffer.
void choose_rate(trelVideoSettings& settings, const Arguments& arguments) {
    if (arguments.qp) {
        settings.bit_rate_mode = TREL_RATE_FIXED_QP;
        settings.quant_pI = settings.quant_pP = settings.quant_pB = *arguments.qp;
        return;
    }
    // parse_arguments() allows at most 100000, so the rate is at most 100,000,000 and even its
    // double below fits 32 bits.
    if (arguments.kbit_per_second) settings.bit_rate = *arguments.kbit_per_second * 1000;
    if (!arguments.kbit_per_second && !arguments.rate_mode) return;
    settings.bit_rate_mode = arguments.rate_mode.value_or(settings.bit_rate_mode);
    // "--bitrate 4000 --variable" gives an average of 4,000,000 bit/s, a peak of 8,000,000 and a
    // buffer of 1,000,000 bytes. With --constant the peak equals the average and the buffer is
    // 500,000.
    settings.max_bit_rate = settings.bit_rate * (settings.bit_rate_mode == TREL_RATE_CONSTANT ? 1 : 2);
    settings.bit_rate_buffer_size = settings.max_bit_rate / 8;  // a second
}

// The library raises the level as far as the video needs, and then repairs what is left; one repair can call for
// another. A repair of the size or the frame rate would make it a different video.
bool fit_settings(trelVideoSettings& settings, const VideoFormat& video) {
    constexpr int kMaxRounds = 4;
    trelVideoChkSettings(get_resource, &settings, TREL_CHECK_FIX | TREL_CHECK_MINIMUM_LEVEL, 0);
    for (int round = 0; round < kMaxRounds; ++round) {
        if (trelVideoChkSettings(get_resource, &settings, TREL_CHECK_FIX, 0) != TREL_CHECK_PASSED) continue;
        // The size must match exactly, while the frame rate may move by less than 1 percent: 29.97
        // in place of 30 is accepted, 24 in place of 25 is not.
        return settings.def_horizontal_size == video.width && settings.def_vertical_size == video.height &&
               std::abs(settings.frame_rate / video.frame_rate - 1) < 0.01;
    }
    return false;
}

using Encoder = std::unique_ptr<trelVideoInstance, decltype(&trelVideoFree)>;

// The defaults come first because they fill the structure that the two functions after them
// adjust. The rate comes before the fitting, so the check sees the final wish.
Encoder create_encoder(const Arguments& arguments, const VideoFormat& video) {
    trelVideoSettings settings;
    const bool pal = video.frame_rate == 25 || video.frame_rate == 50;
    const char* preset_name = trelVideoDefaults(&settings, arguments.preset, pal);
    describe_video(settings, video);
    choose_rate(settings, arguments);

    // Settings that do not fit give a null encoder, just as a refusal by trelVideoNew() does, so
    // one complaint covers both. The deleter is not called for null.
    Encoder encoder(fit_settings(settings, video) ? trelVideoNew(get_resource, &settings) : nullptr, trelVideoFree);
    std::ostringstream complaint;
    complaint << "the preset \"" << preset_name << "\" cannot code " << video.width << 'x' << video.height << " at "
              << video.frame_rate << " frames a second";
    require(encoder != nullptr, complaint.str());
    return encoder;
}

// ---- Encoding

// An open session. Unless it is finished it is aborted, so that the library lets go of the streams.
class Session {
public:
    // The session owns neither the encoder nor the streams, and all of them must outlive it. If
    // the constructor throws, the destructor does not run, so a failed start is not aborted.
    Session(trelVideoInstance* encoder, OutputStream& output, std::uint32_t pass, OutputStream& statistics)
        : encoder_(encoder) {
        // The parameter has the type OutputStream&, so the void pointer holds the address of that
        // base. A pointer to the derived type should not be stored here without the same
        // conversion.
        const std::array<void*, 1> extensions{&statistics};
        require(trelVideoInit(encoder, &output, pass, extensions.data()) == TREL_OK, "not enough memory");
    }
    // This also follows a finished run(), where trelVideoDone() has already been called with 0.
    ~Session() { trelVideoDone(encoder_, 1); }

    // Codes the whole source and gives the number of its frames.
    int run(VideoSource& source, const char* activity) {
        const VideoFormat& video = source.format;
        // Progress goes to a terminal only, since the carriage returns would clutter a log file.
        const bool show_progress = isatty(STDERR_FILENO);
        int frames = 0;
        for (std::vector<std::uint8_t> frame; source.read(frame);) {
            const int result = trelVideoPutFrame(encoder_, frame.data(), video.width, video.width, video.height,
                                                 TREL_FOURCC_I420, 0, nullptr);
            require(result == TREL_OK, kWriteFailure);
            ++frames;
            // The carriage return makes the next message overwrite this one, and the padding to 8
            // places wipes out longer numbers.
            if (show_progress) std::fprintf(stderr, "%s frame %-8d\r", activity, frames);
        }
        // encode() divides by the number of frames, so 0 must not be returned.
        require(frames > 0, "the input has no frames");
        require(trelVideoDone(encoder_, 0) == TREL_OK, kWriteFailure);
        return frames;
    }

    static constexpr const char* kWriteFailure = "cannot write the output";

private:
    trelVideoInstance* encoder_;
};

// The encoder and the file are declared before the sessions and so outlive them, also when an
// exception unwinds.
void encode(const Arguments& arguments, VideoSource& source) {
    // Rewinding once up front shows whether the input allows it, before a whole pass has been
    // spent. For a single pass rewind() is not called.
    require(!arguments.two_pass || source.rewind(), "--two-pass reads the input twice, so it cannot come from a pipe");
    // Created before the output is opened, because "wb" empties an existing file and a refused
    // setting should not cost the user that file.
    const Encoder encoder = create_encoder(arguments, source.format);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        arguments.output == "-" ? stdout : std::fopen(arguments.output.c_str(), "wb"), std::fclose);
    if (!file) throw std::runtime_error(arguments.output + ": " + std::strerror(errno));

    StatisticsStream statistics;
    if (arguments.two_pass) {
        FileStream nowhere(nullptr);
        // The session is a temporary and ends with this statement, so the encoder is free for the
        // second session and `nowhere` outlives its user.
        Session(encoder.get(), nowhere, TREL_INIT_FIRST_PASS, statistics).run(source, "analysing");
        source.rewind();
    }
    FileStream output(file.get());
    const std::uint32_t pass = arguments.two_pass ? TREL_INIT_SECOND_PASS : 0;
    const int frames = Session(encoder.get(), output, pass, statistics).run(source, "encoding");
    // Checked here because the file's deleter drops the result of fclose(). The flush brings out
    // errors of bytes still in the buffer.
    require(std::fflush(file.get()) == 0 && !std::ferror(file.get()), Session::kWriteFailure);

    // 1,250,000 bytes are 10,000 kilobits; 250 frames at 25 a second last 10 seconds, which gives
    // 1000 kbit/s. The line goes to standard error, as standard output may carry the stream.
    const double kilobits = static_cast<double>(output.bytes_written) * 8 / 1000;
    std::fprintf(stderr, "%s: %d frames of %dx%d at %.0f kbit/s\n", arguments.output.c_str(), frames,
                 source.format.width, source.format.height, kilobits * source.format.frame_rate / frames);
}

}  // namespace

// The count of arguments is not needed, since parse_arguments() stops at the null that ends argv.
// The try block covers the whole function, so every complaint ends in the handler below.
int main(int, char** argv) try {
    const Arguments arguments = parse_arguments(argv);
    if (arguments.help) {
        std::fputs(kUsage, stdout);
    } else if (arguments.input) {
        Y4mReader reader(*arguments.input);
        encode(arguments, reader);
    } else {
        TestPattern pattern;
        encode(arguments, pattern);
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "encode: %s\n", error.what());
    return 1;
}
