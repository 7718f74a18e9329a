/*
 * Runs the ffmpeg program in a temporary directory and turns the files it leaves there into syntax
 * elements or into frames with complaints. Both uses write their streams as input files, go
 * through run_ffmpeg and read its log back. A trace is parsed from that log, while decoded
 * pictures come from one YUV4MPEG file per stream. try_decode is a batch of one, and decode adds
 * the rule that a complaint fails the current test.
 */
#include "support/ffmpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

// Strict decoding trusts the level's reordering depth instead of guessing it, and an imposed frame rate keeps field
// pictures and pulldown from disturbing the output's clock. YUV4MPEG takes the samples as they are, in either range.
constexpr const char* kDecodeInput =
    " -probesize 1G -threads 1 -strict 1 -err_detect +bitstream+buffer+explode -r 25 -f h264 -i input";
// The input and output options both end in a bare file name, because try_decode_together appends
// the stream's index: stream 1 is read from input1 and written to output1.
constexpr const char* kDecodeOutput = " -fps_mode passthrough -f yuv4mpegpipe output";
// "level" puts the "[info]" into each line that parse_trace looks for, and "repeat" keeps ffmpeg
// from folding equal lines into one. Stream copy suffices, since the headers are read without
// decoding a picture.
constexpr const char* kTraceArguments =
    "-v repeat+level+info -f h264 -i input -c copy -copyinkf -bsf:v trace_headers -f null -";

struct FfmpegRun {
    bool succeeded = false;
    std::string log;
};

// The shell changes into the directory first, so that the arguments can use bare file names. Its
// path must hold no single quote, which would end the quoting early. Any nonzero exit status
// counts as failure, a missing ffmpeg included.
FfmpegRun run_ffmpeg(const TemporaryDirectory& directory, const std::string& arguments) {
    const std::string command =
        "cd '" + directory.path().string() + "' && ffmpeg -nostdin -hide_banner -nostats " + arguments + " 2>log";
    const bool succeeded = std::system(command.c_str()) == 0;
    return {succeeded, directory.read("log")};
}

bool contains(const std::string& line, const char* text) {
    return line.find(text) != std::string::npos;
}

// An element's line ends "[info] <position> <name> <bits> = <value>".
std::optional<SyntaxElement> parse_element(const std::string& line) {
    constexpr std::string_view kLevel = "[info]";
    // The caller must have found "[info]" in the line, as parse_trace does: otherwise npos plus
    // the size would wrap round to a small offset.
    std::istringstream words(line.substr(line.find(kLevel) + kLevel.size()));
    SyntaxElement element;
    std::int64_t position = 0;
    std::string bits;
    std::string equals;
    // "12 bit_rate_scale 0010 = 2" yields the name and the value 2. A heading without this shape
    // fails the extraction or the "=" test and yields nothing.
    if (words >> position >> element.name >> bits >> equals >> element.value && equals == "=") return element;
    return std::nullopt;
}

// The tracer prints the first parameter sets twice: before any packet, and again in their place. A stream without
// pictures has no packet, so there the first copy is the one to keep.
HeaderTrace parse_trace(const std::string& log) {
    HeaderTrace trace;
    bool in_packets = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("[trace_headers")) continue;
        if (!contains(line, "[info]")) {
            ADD_FAILURE() << "ffmpeg cannot read a header: " << line;
        } else if (!in_packets && contains(line, "Packet:")) {
            // Only the first packet may clear the list; otherwise the elements of the last packet
            // alone would remain.
            in_packets = true;
            trace.elements.clear();
        } else if (const auto element = parse_element(line)) {
            trace.elements.push_back(*element);
        }
    }
    return trace;
}

// The plane has its full size even when the input ends early. The failed read shows in the state
// of the stream, which parse_frames tests after the third plane.
Plane read_plane(std::istream& input, int width, int height) {
    Plane plane(width, height);
    input.read(reinterpret_cast<char*>(plane.samples.data()), static_cast<std::streamsize>(plane.samples.size()));
    return plane;
}

// The header is "YUV4MPEG2 W<width> H<height> ...", and a line precedes each frame.
std::vector<Frame> parse_frames(const std::string& y4m) {
    std::istringstream input(y4m);
    std::string line;
    char tag = 0;
    int width = 0;
    int height = 0;
    // For "W176 H144" the tag swallows each letter and the numbers follow. Empty text fails here
    // and gives no frames.
    input >> line >> tag >> width >> tag >> height;
    std::getline(input, line);

    std::vector<Frame> frames;
    while (std::getline(input, line)) {
        Frame frame;
        // A braced list is evaluated from left to right, which keeps the reads in file order: Y,
        // Cb, Cr. Chroma sizes round up here, so a width of 5 has 3 chroma columns, not the 2 that
        // Frame's constructor would give.
        frame.planes = {read_plane(input, width, height), read_plane(input, (width + 1) / 2, (height + 1) / 2),
                        read_plane(input, (width + 1) / 2, (height + 1) / 2)};
        // A frame that was cut short is dropped.
        if (input) frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

std::optional<std::int64_t> HeaderTrace::find(std::string_view name) const {
    const auto found = std::find_if(elements.begin(), elements.end(),
                                    [name](const SyntaxElement& element) { return element.name == name; });
    if (found == elements.end()) return std::nullopt;
    return found->value;
}

std::vector<std::int64_t> HeaderTrace::all(std::string_view name) const {
    std::vector<std::int64_t> values;
    for (const SyntaxElement& element : elements) {
        if (element.name == name) values.push_back(element.value);
    }
    return values;
}

HeaderTrace trace_headers(std::span<const std::uint8_t> stream) {
    const TemporaryDirectory directory;
    directory.write("input", stream);
    const FfmpegRun run = run_ffmpeg(directory, kTraceArguments);
    HeaderTrace trace = parse_trace(run.log);
    if (trace.elements.empty()) ADD_FAILURE() << "ffmpeg traced no header:\n" << run.log;
    return trace;
}

std::vector<Decoded> try_decode_together(std::span<const Bytes> streams) {
    const TemporaryDirectory directory;
    std::ostringstream inputs;
    std::ostringstream outputs;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        directory.write("input" + std::to_string(i), streams[i]);
        // Inputs and outputs are gathered apart because ffmpeg expects all inputs before the
        // outputs. The -map option ties each output to the input of the same index.
        inputs << kDecodeInput << i;
        outputs << " -map " << i << kDecodeOutput << i;
    }
    const FfmpegRun run = run_ffmpeg(directory, "-v warning -xerror -filter_threads 1" + inputs.str() + outputs.str());

    std::vector<Decoded> results;
    // Results keep the order of the streams and share one log. The added "ffmpeg failed" makes the
    // complaints non-empty even when a failed run logged nothing.
    for (std::size_t i = 0; i < streams.size(); ++i) {
        results.push_back({parse_frames(directory.read("output" + std::to_string(i))),
                           run.succeeded ? run.log : "ffmpeg failed\n" + run.log});
    }
    return results;
}

Decoded try_decode(std::span<const std::uint8_t> stream) {
    const Bytes bytes(stream.begin(), stream.end());
    return std::move(try_decode_together({&bytes, 1}).front());
}

std::vector<Frame> decode(std::span<const std::uint8_t> stream) {
    Decoded decoded = try_decode(stream);
    // The failure is not fatal, so the caller still receives whatever frames were decoded.
    if (!decoded.complaints.empty()) ADD_FAILURE() << "the decoder complains:\n" << decoded.complaints;
    return std::move(decoded.frames);
}

}  // namespace trelvideo::test
