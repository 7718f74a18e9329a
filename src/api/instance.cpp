/*
 * Builds and takes down the object behind a host's handle. Creation fetches the host's functions,
 * makes the parts, and then leads a copy of the settings through frame rate normalisation, an
 * optional dialog and adoption by the engine. A failure at any of these stages is traced, and the
 * partly built instance is destroyed on return. Destruction first ends a session that is still
 * open.
 */
#include "api/instance.h"

#include <new>

#include "api/session.h"
#include "api/settings/adoption.h"
#include "api/settings/frame_rate.h"
#include "api/settings/validation.h"
#include "api/settings_dialog.h"
#include "api/std_video_callback.h"

namespace trelvideo {
namespace {

bool traced_failure(trelVideoInstance& instance, const char* message) {
    instance.trace(TREL_TRACE_LIFE_CYCLE, message);
    return false;
}

bool create_parts(trelVideoInstance& instance) {
    instance.engine = create_engine();
    if (!instance.engine) return traced_failure(instance, "H.264/AVC: \t \t failed to create encoder engine.");
    // With nothrow a shortage of memory shows as null and can be traced like the other failures.
    instance.callback.reset(new (std::nothrow) CStdVideoCallback(instance));
    if (!instance.callback) return traced_failure(instance, "H.264/AVC: \t \t failed to create callback instance.");
    instance.settings.reset(new (std::nothrow) EncoderSettings);
    if (!instance.settings) return traced_failure(instance, "H.264/AVC: \t \t failed to create settings instance.");
    return true;
}

// The user may change anything but the size, which is that of the frames the host will put.
void let_user_edit(trelGetResource get_rc, trelVideoSettings& settings) {
    // The size is saved before the check and the dialog, because both are handed settings that
    // they can write to.
    const int width = settings.def_horizontal_size;
    const int height = settings.def_vertical_size;
    check_api_settings(get_rc, &settings, TREL_CHECK_FIX);
    show_settings_dialog(settings);
    settings.def_horizontal_size = width;
    settings.def_vertical_size = height;
}

// `settings` is a copy, so neither the normalisation nor the dialog touches the host's own
// structure.
bool adopt_settings(trelVideoInstance& instance, trelGetResource get_rc, trelVideoSettings settings) {
    normalize_frame_rate(settings);
    if (settings_dialog_wanted()) let_user_edit(get_rc, settings);
    // This is the overload with four arguments, not a recursion.
    switch (adopt_settings(*instance.engine, get_rc, settings, *instance.settings)) {
        case Adoption::FailsCheck: return traced_failure(instance, "H.264/AVC: \t \t check settings failed.");
        case Adoption::RefusedByEngine: return traced_failure(instance, "H.264/AVC: \t \t set settings failed.");
        case Adoption::Adopted: break;
    }
    // Later fullness targets from the host are converted by this unit.
    instance.buffer_units = settings.vbv_buffer_units;
    return true;
}

}  // namespace

std::unique_ptr<trelVideoInstance> create_instance(trelGetResource get_rc, const trelVideoSettings& settings) {
    auto instance = std::make_unique<trelVideoInstance>();
    // This must precede the first trace, which calls through dbg_printf; until here that pointer
    // is null.
    instance->host = fetch_host_callbacks(get_rc);
    instance->trace(TREL_TRACE_LIFE_CYCLE, "H.264/AVC: Creating new encoder instance ...");
    // The order matters: adopt_settings dereferences the engine and the settings that create_parts
    // has made.
    if (!create_parts(*instance) || !adopt_settings(*instance, get_rc, settings)) return nullptr;
    return instance;
}

void destroy_instance(std::unique_ptr<trelVideoInstance> instance) {
    instance->trace(TREL_TRACE_LIFE_CYCLE, "H.264/AVC: Destroying encoder instance ...");
    // The session must end while the engine and the callback still exist; they go when `instance`
    // leaves scope.
    if (instance->session_open()) finish_session(*instance, true);
}

}  // namespace trelvideo
