// The library's whole outside. Here pointers and the order of calls are checked, and failures become codes.

#include "api/instance.h"
#include "api/session.h"
#include "api/settings/parameter_set_export.h"
#include "api/settings/presets.h"
#include "api/settings/validation.h"
#include "engine/result.h"
#include "kernels/cpu.h"
#include "platform/entry_point.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {
namespace {

// No exception reaches a host, and no MMX state, which would spoil its floating point.
template <class Result, class Body>
Result host_call(Result failure, Body&& body) noexcept {
    // The result is kept in a local so that the reset runs after the body and before the host gets
    // control back. Returning the value of guarded directly would leave no place for that step.
    const Result result = guarded(body, failure);
    simd_state_reset();
    return result;
}

// For a body that tells whether it succeeded.
template <class Body>
std::int32_t host_step(Body&& body) noexcept {
    // false is also the failure value given to host_call, so a body that throws and a body that
    // returns false both come out as TREL_FAILED.
    return host_call(false, body) ? TREL_OK : TREL_FAILED;
}

// A null instance counts as having no session. Callers put this test first in an && chain and may
// dereference the instance after it.
bool has_session(const trelVideoInstance* instance) {
    return instance && instance->session_open();
}

}  // namespace
}  // namespace trelvideo

using namespace trelvideo;

// A null `settings` gives null and nothing is filled in. Any nonzero `pal` counts as true.
TRELVIDEO_ENTRY_POINT const char* trelVideoDefaults(trelVideoSettings* settings, std::int32_t video_type,
                                                    std::int32_t pal) {
    return settings ? apply_preset(*settings, video_type, pal != 0) : nullptr;
}

// The value of check_api_settings goes back to the host as it is, so this uses host_call with its
// own failure code and not host_step, which would reduce the answer to two codes.
TRELVIDEO_ENTRY_POINT std::int32_t trelVideoChkSettings(trelGetResource get_rc, trelVideoSettings* settings,
                                                        std::uint32_t options, std::int32_t /*reserved*/) {
    return host_call(TREL_CHECK_FAILED, [&] { return check_api_settings(get_rc, settings, options); });
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoGetParSets(trelGetResource /*get_rc*/, trelVideoSettings* settings,
                                                       std::uint8_t* buffer, std::uint32_t* size) {
    return host_call(TREL_FAILED, [&] { return export_parameter_sets(settings, buffer, size); });
}

// Ownership passes to the host here: release() gives up the smart pointer, and the handle must
// come back through trelVideoFree. Refused settings and an exception both appear to the host as
// null.
TRELVIDEO_ENTRY_POINT trelVideoInstance* trelVideoNew(trelGetResource get_rc, const trelVideoSettings* settings) {
    if (!settings) return nullptr;
    return host_call<trelVideoInstance*>(nullptr, [&] { return create_instance(get_rc, *settings).release(); });
}

TRELVIDEO_ENTRY_POINT void trelVideoFree(trelVideoInstance* instance) {
    if (!instance) return;
    // The handle becomes a unique_ptr again, so the instance is deleted when destroy_instance is
    // done with it, and the host must not use it afterwards. The body returns true only because
    // host_step wants a bool; the code is dropped.
    host_step([&] {
        destroy_instance(std::unique_ptr<trelVideoInstance>(instance));
        return true;
    });
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoInit(trelVideoInstance* instance, OutputStream* stream,
                                                 std::uint32_t options, void* const* extensions) {
    // A second call while a session is open fails and leaves that session as it was.
    if (!instance || instance->session_open()) return TREL_FAILED;
    return host_step([&] { return open_session(*instance, stream, {options, extensions}); });
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoPutFrame(trelVideoInstance* instance, const void* pixels,
                                                     std::int32_t stride, std::int32_t width, std::int32_t height,
                                                     std::uint32_t fourcc, std::uint32_t options,
                                                     void* const* extensions) {
    // The descriptor lives on this stack frame and is valid for this call alone. Its release
    // function is null, so trelVideoPutFrameV has nothing to call back.
    FrameDescriptor frame{pixels, stride, width, height, {}, fourcc, {}, nullptr};
    return trelVideoPutFrameV(instance, &frame, options, extensions);
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoPutFrameV(trelVideoInstance* instance, FrameDescriptor* frame,
                                                      std::uint32_t options, void* const* extensions) {
    if (!instance || !frame) return TREL_FAILED;
    const std::int32_t result = host_step([&] {
        return instance->session_open() && submit_frame(*instance, *frame, {options, extensions});
    });
    // Past the null checks the host gets its frame back exactly once, whether it was coded,
    // refused, or put without an open session.
    if (frame->release) frame->release(frame);
    return result;
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoFlush(trelVideoInstance* instance, std::int32_t abort) {
    return host_step([&] { return has_session(instance) && flush_session(*instance, abort != 0); });
}

// Without an open session this fails before close_session is reached, so a repeated call after the
// session has gone does no work.
TRELVIDEO_ENTRY_POINT std::int32_t trelVideoDone(trelVideoInstance* instance, std::int32_t abort) {
    return host_step([&] { return has_session(instance) && close_session(*instance, abort != 0); });
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoGetVBVState(trelVideoInstance* instance) {
    constexpr std::int32_t kNoInstance = -1;
    // An open session is not required, only an instance.
    return instance ? current_statistics(*instance).cpb_after : kNoInstance;
}

// The answer is a constant and depends on no instance. The symbol must stay, since a host that
// links to it would no longer load.
TRELVIDEO_ENTRY_POINT std::int32_t trelVideoGetMaxBitrate() {
    return 0;
}

TRELVIDEO_ENTRY_POINT std::int32_t trelVideoUpdateSettings() {
    return 0;
}

TRELVIDEO_ENTRY_POINT void trelVideoPerformance() {}
