#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "api/host_callbacks.h"
#include "api/multipass.h"
#include "api/options.h"
#include "api/timestamps.h"
#include "core/encoder_settings.h"
#include "engine/avc_encoder.h"
#include "trelvideo/trelvideo.h"

// What stands behind a host's handle. It belongs to the host's thread. While a session runs, the picture thread also
// reads `host`, `settings`, `stream` and `multipass`, where nothing that it reads changes, and sets `aborted` and
// `last_stamps`.
struct trelVideoInstance {
    bool session_open() const { return stream != nullptr; }

    template <class... Arguments>
    void trace(std::uint32_t level, const char* format, Arguments... arguments) {
        host.dbg_printf(this, level, format, arguments...);
    }

    trelvideo::HostCallbacks host{};
    std::unique_ptr<trelvideo::EncoderSettings> settings;  // as the engine has corrected them
    int buffer_units = TREL_BUFFER_PERCENT;

    // Kept from session to session
    const ChapterMark* chapter_list = nullptr;
    trelvideo::Multipass multipass;

    // The open session
    OutputStream* stream = nullptr;
    trelvideo::FrameOptions frame_options;
    std::atomic<bool> aborted = false;                      // some of its data is lost, so nothing more is coded
    bool flushed = false;                                   // the sequence has been ended, and no frame has come since
    std::optional<trelvideo::DeliveredStamps> last_stamps;  // of the last unit delivered; the picture thread's

    // The engine uses all of the above, so it is the first to be destroyed.
    std::unique_ptr<trelvideo::IVideoCallback> callback;
    std::unique_ptr<trelvideo::IAVCEncoder> engine;
};

namespace trelvideo {

// Null, after a trace that says why, when the settings are refused or a part cannot be made. May throw std::bad_alloc.
std::unique_ptr<trelVideoInstance> create_instance(trelGetResource get_rc, const trelVideoSettings& settings);

// Aborts a session that is still open.
void destroy_instance(std::unique_ptr<trelVideoInstance> instance);

}  // namespace trelvideo
