/*
 * Implements the engine interface around one set of parameters and at most one encoding session.
 * Settings are corrected and adopted while no session is open; init then derives the geometry and
 * the parameter sets, clears the statistics and builds the session, which takes frames until done
 * destroys it. The frame calls fail when no session is open. The statistics live outside the
 * session, so they can still be read after done.
 */
#include "engine/avc_encoder.h"

#include <algorithm>
#include <new>

#include "engine/params/derived_params.h"
#include "engine/params/settings_correction.h"
#include "engine/picture/access_unit.h"
#include "engine/session.h"
#include "engine/statistics.h"
#include "kernels/kernel_table.h"

namespace trelvideo {
namespace {

// Settings that were set are correct already, but the defaults as they stand contradict each other.
void derive_params(EncoderParams& params) {
    // Comes first because the later steps derive from the corrected values. It works in place, so
    // get_settings returns the corrected settings afterwards.
    settings_correct(params.settings, params.size);
    compute_plane_geometry(params);
    derive_sequence_params(params);
    derive_picture_params(params);
}

class CVideoEncoderAVC final : public IAVCEncoder {
public:
    int get_status() override { return kOk; }

    int load_settings_file(const char* file_name, EncoderSettings* settings, PictureSize* size,
                           FileSettings* files) override {
        if (!settings || !size || !files) return kMissingPointer;
        return guarded([&] { return config_load_file(file_name, *settings, *size, *files); });
    }

    int parse_settings_strings(const char* const* strings, EncoderSettings* settings, PictureSize* size,
                               FileSettings* files) override {
        if (!settings || !size || !files) return kMissingPointer;
        return guarded([&] { return config_load_strings(strings, *settings, *size, *files); });
    }

    int save_settings_file(const char* file_name, const EncoderSettings* settings, const PictureSize* size,
                           const FileSettings* files) override {
        if (!settings || !size || !files) return kMissingPointer;
        return guarded([&] { return config_save_file(file_name, *settings, *size, *files); });
    }

    // Hands out the defaults uncorrected and leaves the engine's own settings alone.
    int get_default_settings(EncoderSettings* settings, PictureSize* size) override {
        if (!settings || !size) return kMissingPointer;
        settings_defaults(*settings, *size);
        return kOk;
    }

    int set_settings(EncoderSettings* settings, PictureSize* size) override {
        // An open session is tested first, so a call refused for that reason leaves the caller's
        // records untouched.
        if (session_ || check_settings(settings, size) < 0) return kFailed;
        return guarded([&] {
            // The check above has already corrected the caller's records, so the corrected values
            // are what is adopted. If it fails, the engine keeps its previous settings.
            params_.settings = *settings;
            params_.size = *size;
            return kOk;
        });
    }

    int get_settings(EncoderSettings* settings, PictureSize* size) override {
        if (!settings || !size) return kMissingPointer;
        return guarded([&] {
            *settings = params_.settings;
            *size = params_.size;
            return kOk;
        });
    }

    // Works on the caller's records alone, so it may also be called while a session is open.
    int check_settings(EncoderSettings* settings, PictureSize* size) override {
        if (!settings || !size) return kMissingPointer;
        return guarded([&] {
            settings_correct(*settings, *size);
            return settings_check(*settings, *size);
        });
    }

    int init(IVideoCallback* callback, int user_info_size) override {
        if (!callback) return kMissingPointer;
        if (session_) return kFailed;
        return guarded([&] {
            derive_params(params_);
            select_cpu_kernels(params_.settings.CpuOpt);
            // Needs the corrected time base, so it follows derive_params, and it precedes the
            // session, which is handed these statistics.
            reset_statistics();
            // Assigned last: if a step here or the constructor throws, session_ stays null and
            // init can be tried again.
            session_ = std::make_unique<EncodingSession>(params_, *callback, user_info_size, statistics_);
            return kOk;
        });
    }

    int done() override {
        // The member function, not the C library's abort. Queued frames are dropped before the
        // session is destroyed; without a session both steps do nothing, so done may be repeated.
        abort();
        session_.reset();
        return kOk;
    }

    int end_of_stream() override {
        return in_session([](EncodingSession& session) { return session.end_of_stream(); });
    }

    int flush() override {
        return in_session([](EncodingSession& session) { return session.flush(); });
    }

    int put_frame(const FrameSubmission* submission) override {
        if (!submission) return kMissingPointer;
        return in_session([&](EncodingSession& session) { return session.put_frame(*submission); });
    }

    // Leaves session_ in place, so init keeps failing until done is called.
    int abort() override {
        if (session_) session_->abort();
        return kOk;
    }

    // The size is output only and is not read as a capacity: the buffer must have room for the
    // largest result.
    int get_parameter_sets(std::uint8_t* buffer, std::uint32_t* size) override {
        if (!buffer || !size) return kMissingPointer;
        return guarded([&] {
            // With a session open, init has derived the parameters already.
            if (!session_) derive_params(params_);
            AccessUnit unit(params_);
            write_parameter_sets(unit);
            // A view into the unit's writer, so it must be copied out before the unit goes out of
            // scope.
            const std::span<const std::uint8_t> bytes = bitwriter_bytes(unit.au_writer);
            std::ranges::copy(bytes, buffer);
            *size = static_cast<std::uint32_t>(bytes.size());
            return kOk;
        });
    }

    int get_statistics(EncoderStatistics* statistics) override {
        if (!statistics) return kMissingPointer;
        *statistics = statistics_.copy();
        return kOk;
    }

    int reserved(int /*first*/, int /*second*/) override { return 1; }

    int write_statistics_report(std::FILE* file) override {
        if (!file) return 1;
        print_statistics(file, statistics_.copy(), params_.settings.PrintProgress);
        return kOk;
    }

private:
    template <class Operation>
    int in_session(Operation&& operation) {
        // The null test short-circuits, so the operation runs only on an open session. No session
        // and an operation that returns false both give kFailed.
        return guarded([&] { return session_ && operation(*session_) ? kOk : kFailed; });
    }

    void reset_statistics() {
        statistics_.update([this](EncoderStatistics& statistics) {
            statistics = {};
            // The cast comes before the division to keep the fraction: 60000 / 1001 gives about
            // 59.94, where whole numbers would give 59.
            statistics.frame_rate = static_cast<double>(params_.settings.TimeScale) / params_.settings.NumUnitsInTick;
        });
    }

    EncoderParams params_;
    Synchronized<EncoderStatistics> statistics_;
    // Declared last and so destroyed first, while the parameters and statistics that were passed
    // to it still exist.
    std::unique_ptr<EncodingSession> session_;  // from init to done
};

}  // namespace

std::unique_ptr<IAVCEncoder> create_engine() {
    // The nothrow form makes a failed allocation return null, where std::make_unique would throw.
    return std::unique_ptr<IAVCEncoder>(new (std::nothrow) CVideoEncoderAVC);
}

}  // namespace trelvideo
