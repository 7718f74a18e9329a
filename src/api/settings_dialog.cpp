/*
 * Reads the profile switch for the settings dialog and runs the dialog from a library looked up at
 * run time, so the encoder works without it.
 */
#include "api/settings_dialog.h"

#include <cstdint>

#include "api/host_callbacks.h"
#include "platform/profile.h"
#include "platform/shared_library.h"

namespace trelvideo {
namespace {

constexpr const char* kDialogLibrary = "vixpelidor.dll";  // the edition's prefix, then the library's name
constexpr std::int32_t kDialogOptions = 71;

using DialogEntry = std::int32_t(trelVideoSettings* settings, std::int32_t video_type, std::int32_t pal,
                                 std::int32_t options, void* reserved);

}  // namespace

bool settings_dialog_wanted() {
    return read_profile_int(kProfileSection, "DisplaySettings", 0) != 0;
}

void show_settings_dialog(trelVideoSettings& settings) {
    const SharedLibrary library(kDialogLibrary);
    if (DialogEntry* dialog = library.find<DialogEntry>("trelDialog")) {
        // The dialog edits the caller's record through the pointer, and its result is ignored. The
        // third argument is 1 for PAL and 0 for any other format.
        dialog(&settings, settings.video_type, settings.video_format == TREL_VIDEO_FORMAT_PAL, kDialogOptions, nullptr);
    }
}

}  // namespace trelvideo
