/* Stands in for the settings dialog: a user who picks level 3.2. It changes nothing when it is not called as the
 * dialog for the main PAL preset should be. */

#include "trelvideo/settings.h"

__declspec(dllexport) int32_t
    trelDialog(trelVideoSettings* settings, int32_t video_type, int32_t pal, int32_t options, void* reserved) {
    if (video_type == TREL_PRESET_MAIN && pal == TREL_PAL && options == 71 && !reserved) settings->level_id = 32;
    return 0;
}
