/*
 * Takes a host's record through the plain check and then into the engine, and tells which of the
 * two turned it down.
 */
#include "api/settings/adoption.h"

#include "api/settings/translation.h"
#include "api/settings/validation.h"

namespace trelvideo {

Adoption adopt_settings(IAVCEncoder& engine, trelGetResource get_rc, trelVideoSettings& api,
                        EncoderSettings& corrected) {
    // Any result but a pass ends here, before the engine sees the record, and leaves `corrected`
    // untouched.
    if (check_api_settings(get_rc, &api, 0) != TREL_CHECK_PASSED) return Adoption::FailsCheck;
    return configure_engine(engine, api, corrected) ? Adoption::Adopted : Adoption::RefusedByEngine;
}

}  // namespace trelvideo
