#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "support/access_units.h"
#include "support/clip.h"
#include "support/host_streams.h"
#include "support/messages.h"
#include "support/packing.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

// The options of a call with their entries. The map's order is the order of the extension array.
using Options = std::map<std::uint32_t, const void*>;

// What a session wrote, and what it says a decoder will make of it.
struct Encoded {
    trelVideoSettings settings{};
    Bytes stream;
    std::vector<AccessUnit> units;  // in coding order
    std::vector<Frame> previews;    // in display order; a frame that was dropped has none
};

// An instance with its output stream. The functions give the results of the exports.
class Session {
public:
    // Throws std::runtime_error with the library's messages when it refuses the settings.
    explicit Session(const trelVideoSettings& settings, trelGetResource get_rc = logging_resources);

    // Forgets the output of the session before. TREL_INIT_STATS_FILE is given with a null entry.
    int init(const Options& options = {});
    int put(const PackedFrame& frame, const Options& options = {});
    // Packs the frame as `format` says and, if `previews` is set, asks for an I420 preview of it.
    int put(const Frame& frame, Options options = {});
    // Stops at the first frame that is refused.
    int put(const Clip& clip);
    int flush(bool abort = false) { return trelVideoFlush(instance(), abort); }
    int done(bool abort = false) { return trelVideoDone(instance(), abort); }

    trelVideoInstance* instance() const { return instance_.get(); }
    // Only after flush or done.
    Encoded result() const;

    FrameFormat format;
    bool previews = true;
    CollectingStream stream;

private:
    struct Preview {
        Frame frame;
        PreviewDescriptor descriptor{};
    };

    PreviewDescriptor& new_preview();

    trelVideoSettings settings_;
    std::deque<Preview> previews_;
    // Last, so that it is freed while the stream and the previews still exist.
    std::unique_ptr<trelVideoInstance, decltype(&trelVideoFree)> instance_;
};

struct EncodeOptions {
    FrameFormat format{};
    Options init{};
    // Without it the previews of pictures that are no references are not deblocked, so it overrides the settings.
    bool calc_quality = true;
    bool previews = true;
};

// Whether trelVideoNew makes an instance of the settings, which is freed at once.
bool instance_is_made(const trelVideoSettings& settings);

// What trelVideoGetParSets gives for the settings; empty where it refuses them.
Bytes exported_parameter_sets(trelVideoSettings settings);

// One whole session. Throws std::runtime_error with the library's messages when any call fails.
Encoded encode(const trelVideoSettings& settings, const Clip& clip, const EncodeOptions& options = {});

}  // namespace trelvideo::test
