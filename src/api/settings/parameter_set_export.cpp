/*
 * Produces the parameter sets of a stream without an encoder instance: a temporary engine adopts a
 * copy of the record, is asked for the sets, and is gone on return.
 */
#include "api/settings/parameter_set_export.h"

#include "api/settings/adoption.h"
#include "api/settings/frame_rate.h"
#include "engine/avc_encoder.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {
namespace {

void ignore_message(const char* /*format*/, ...) {}

// There is no instance to print for, so the check's findings go nowhere.
trelFunction silent_resources(const char* /*name*/) {
    return reinterpret_cast<trelFunction>(ignore_message);
}

}  // namespace

int export_parameter_sets(trelVideoSettings* settings, std::uint8_t* buffer, std::uint32_t* size) {
    if (settings == nullptr || buffer == nullptr || size == nullptr) return TREL_FAILED;
    normalize_frame_rate(*settings);
    // The checks work on this copy, so the normalised frame rate is all that reaches the caller's
    // record.
    trelVideoSettings checked = *settings;
    const auto engine = create_engine();
    EncoderSettings corrected;
    if (!engine || adopt_settings(*engine, silent_resources, checked, corrected) != Adoption::Adopted) {
        return TREL_FAILED;
    }
    return engine->get_parameter_sets(buffer, size) == kOk ? TREL_OK : TREL_FAILED;
}

}  // namespace trelvideo
