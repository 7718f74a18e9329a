/*
 * Drives one encoder instance through the library's exports and gathers what it produces. Session
 * turns option maps into the word and entry array of a call, packs frames, and owns the preview
 * buffers that the library fills while the output goes to its stream. encode runs the whole
 * sequence of init, put, done and result, and turns a refusal into an exception carrying the
 * logged messages. The preview buffers and the stream have to outlive the library's use of them,
 * so Session holds both.
 */
#include "support/session.h"

#include <stdexcept>
#include <string>

namespace trelvideo::test {
namespace {

// Options as the exports take them.
struct OptionArguments {
    std::uint32_t word = 0;
    std::vector<void*> entries;
};

// The entries follow the ascending option values of the map. The option named by
// option_without_entry sets its bit but adds nothing to the array, so two options, one of them
// that one, give two bits and a single entry.
OptionArguments to_arguments(const Options& options, std::uint32_t option_without_entry = 0) {
    OptionArguments arguments;
    for (const auto& [option, entry] : options) {
        arguments.word |= option;
        if (option != option_without_entry) arguments.entries.push_back(const_cast<void*>(entry));
    }
    return arguments;
}

// The log has to exist before the failing call is made, since it holds only what was printed
// during its lifetime.
[[noreturn]] void fail(const char* call, const MessageLog& log) {
    std::string text = std::string(call) + " failed";
    for (const std::string& line : log.lines(Printer::Error)) text += '\n' + line;
    for (const std::string& line : log.lines(Printer::Trace, TREL_TRACE_LIFE_CYCLE)) text += '\n' + line;
    throw std::runtime_error(text);
}

}  // namespace

Session::Session(const trelVideoSettings& settings, trelGetResource get_rc)
    : settings_(settings), instance_(nullptr, trelVideoFree) {
    const MessageLog log;
    // The instance is made here rather than in the initialiser list so that the log is already
    // listening.
    instance_.reset(trelVideoNew(get_rc, &settings));
    if (!instance_) fail("trelVideoNew", log);
}

int Session::init(const Options& options) {
    stream.clear();
    previews_.clear();
    // The arrays behind the arguments live until this function returns, which covers the call but
    // nothing after it.
    const OptionArguments arguments = to_arguments(options, TREL_INIT_STATS_FILE);
    return trelVideoInit(instance(), &stream, arguments.word, arguments.entries.data());
}

int Session::put(const PackedFrame& frame, const Options& options) {
    const OptionArguments arguments = to_arguments(options);
    return trelVideoPutFrame(instance(), frame.pixels(), frame.stride, frame.width, frame.height, frame.fourcc,
                             arguments.word, arguments.entries.data());
}

int Session::put(const Frame& frame, Options options) {
    // A preview that the caller supplies is kept; it then does not appear in result(), which looks
    // only at previews_.
    if (previews && !options.contains(TREL_FRAME_PREVIEW)) options[TREL_FRAME_PREVIEW] = &new_preview();
    return put(pack_frame(frame, format, settings_.interlace_mode != TREL_INTERLACE_PROGRESSIVE), options);
}

int Session::put(const Clip& clip) {
    for (const Frame& frame : clip) {
        if (put(frame) != TREL_OK) return TREL_FAILED;
    }
    return TREL_OK;
}

PreviewDescriptor& Session::new_preview() {
    // A deque keeps its elements in place when it grows at the end, so descriptors already given
    // to the library stay valid. A vector would move them.
    auto& [frame, descriptor] = previews_.emplace_back();
    frame = Frame(settings_.def_horizontal_size, settings_.def_vertical_size);
    descriptor.width = frame.width();
    descriptor.height = frame.height();
    descriptor.fourcc = TREL_FOURCC_I420;
    // The plane pointers are taken only after the frame has its final buffers, since the
    // assignment above replaces them.
    for (int plane = 0; plane < 3; ++plane) descriptor.planes[plane] = frame.planes[plane].samples.data();
    return descriptor;
}

Encoded Session::result() const {
    Encoded encoded{settings_, stream.bytes, access_units(stream), {}};
    for (const Preview& preview : previews_) {
        // Previews that the library has not marked ready are left out, so the list can be shorter
        // than the number of frames put.
        if (preview.descriptor.flags == TREL_PREVIEW_READY) encoded.previews.push_back(preview.frame);
    }
    return encoded;
}

Encoded encode(const trelVideoSettings& settings, const Clip& clip, const EncodeOptions& options) {
    trelVideoSettings adjusted = settings;
    adjusted.calc_quality = options.calc_quality;
    Session session(adjusted);
    session.format = options.format;
    session.previews = options.previews;

    // Made after the Session, whose constructor reports its own failure with a log of its own.
    const MessageLog log;
    if (session.init(options.init) != TREL_OK) fail("trelVideoInit", log);
    if (session.put(clip) != TREL_OK) fail("trelVideoPutFrame", log);
    if (session.done() != TREL_OK) fail("trelVideoDone", log);
    Encoded encoded = session.result();
    // A dropped frame leaves no ready preview, so it counts as a failure here unless previews are
    // switched off.
    if (options.previews && encoded.previews.size() != clip.size()) fail("The preview of some frame", log);
    return encoded;
}

bool instance_is_made(const trelVideoSettings& settings) {
    trelVideoInstance* const instance = trelVideoNew(logging_resources, &settings);
    trelVideoFree(instance);
    return instance != nullptr;
}

Bytes exported_parameter_sets(trelVideoSettings settings) {
    Bytes buffer(TREL_PARAMETER_SETS_MAX_SIZE);
    std::uint32_t size = 0;
    // A refusal gives an empty buffer, so callers need no separate status.
    if (trelVideoGetParSets(logging_resources, &settings, buffer.data(), &size) != TREL_OK) return {};
    buffer.resize(size);
    return buffer;
}

}  // namespace trelvideo::test
