// Any settings record, and then any calls with any options on the instance that it gives.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host_memory.h"
#include "input.h"
#include "require.h"
#include "support/host_streams.h"
#include "support/messages.h"
#include "support/packing.h"
#include "support/settings.h"
#include "support/temporary_directory.h"

namespace trelvideo::fuzz {
namespace {

using test::logging_resources;

// These keep one input to a fraction of a second.
constexpr int kMaxCalls = 40;
// Spent by put_frame over the whole life of a Host. A 79 x 79 picture has 5 x 5 macroblocks, which
// leaves room for 24 frames.
constexpr int kMacroblockBudget = 600;
constexpr std::size_t kMaxStreamBytes = 1 << 18;

trelVideoSettings any_settings(Input& input) {
    trelVideoSettings settings;
    const int preset = input.one_in(8) ? input.number() : input.between(TREL_PRESET_BASELINE, TREL_PRESET_1SEG);
    trelVideoDefaults(&settings, preset, input.between(TREL_NTSC, TREL_PAL));
    settings.def_horizontal_size = input.between(16, 79);
    settings.def_vertical_size = input.between(16, 79);
    settings.buffering = 0;
    // Comes last, so it can overwrite the size and the buffering set above. The size may then be
    // far larger than 79, which is why fuzz_session compares it with the budget before it runs
    // anything.
    change_fields(settings, input, 31);
    return settings;
}

// Each of these gets the record as it is, without repairs.
void try_the_exports_without_an_instance(const trelVideoSettings& settings, Input& input) {
    trelVideoSettings copy = settings;
    trelVideoChkSettings(logging_resources, &copy, input.number(), 0);

    // A fresh copy, so that nothing the check wrote into its record reaches the next call.
    copy = settings;
    std::vector<std::uint8_t> parameter_sets(TREL_PARAMETER_SETS_MAX_SIZE);
    std::uint32_t size = 0;
    trelVideoGetParSets(logging_resources, &copy, parameter_sets.data(), &size);

    // trelVideoNew can refuse the record, so this also hands null to trelVideoFree.
    trelVideoFree(trelVideoNew(logging_resources, &settings));
}

// Drives one instance, and knows enough of its state to tell what a call must give.
class Host {
public:
    // Takes over the instance, which the destructor frees. The settings and the input are only
    // referred to and must outlive the Host.
    Host(trelVideoInstance* instance, const trelVideoSettings& settings, Input& input)
        : instance_(instance), settings_(settings), input_(input) {}

    // Members are destroyed after this body, so the streams and loans still exist while the
    // instance is freed, even with a session open.
    ~Host() { trelVideoFree(instance_); }

    void run() {
        // Most calls are frames.
        constexpr std::array kOtherCalls = {&Host::flush, &Host::done, &Host::init, &Host::next_session};
        // Without this init, the calls below meet an instance that has no session yet.
        if (!input_.one_in(16)) init();
        // Stops with the input, as the choices after that would all be the same plain frame.
        for (int call = 0; call < kMaxCalls && !input_.used_up(); ++call) {
            (this->*(input_.one_in(4) ? input_.one_of(kOtherCalls) : &Host::put_frame))();
            trelVideoGetVBVState(instance_);
        }
        // Otherwise the destructor frees the instance with its session still open.
        if (!input_.one_in(2)) done();
    }

private:
    void prepare_stream() {
        stream_.clear();
        // May be zero or negative, which check_ending accepts as a reason for failure. Only the
        // upper end is limited.
        stream_.chunk_size = input_.one_in(4) ? std::min(input_.number(), int{kMaxStreamBytes}) : 4096;
        stream_.capacity = input_.one_in(8) ? input_.bits<std::uint16_t>() : kMaxStreamBytes;
    }

    void init() {
        // A second init during a session must leave stream_ alone, since the open session still
        // writes to it and check_ending reads its records.
        if (!open_) prepare_stream();
        OutputStream* stream = input_.one_in(32) ? nullptr : &stream_;
        Loans call, kept;
        const CallOptions options = any_init_options(input_, meta_stream_, call, kept);
        const bool opened = trelVideoInit(instance_, stream, options.word, options.entries) == TREL_OK;
        // Checked in both directions. The options play no part in the condition, so an init that
        // fails because of them also ends the program.
        require(opened == (stream && !open_), "a session opens when there is a stream and no other session");
        if (!opened) return;

        // Held until the Host goes, across later sessions. After a failed init, kept is dropped on
        // return instead.
        instance_loans_.take_over(kept);
        open_ = true;
        frames_dropped_ = false;
        frames_accepted_ = 0;
    }

    void put_frame() {
        if (macroblocks_left_ < macroblocks_of(settings_)) return;
        Loans call, kept;
        FrameDescriptor frame = any_frame(input_, settings_, call);
        const CallOptions options = any_frame_options(input_, settings_, call, kept);
        const int result = input_.one_in(2)
                               ? trelVideoPutFrameV(instance_, &frame, options.word, options.entries)
                               : trelVideoPutFrame(instance_, frame.pixels, frame.stride, frame.width, frame.height,
                                                   frame.fourcc, options.word, options.entries);
        // A frame may be refused at any time. It then costs no budget, and its loans end with this
        // function.
        if (result != TREL_OK) return;

        require(open_, "only a session takes frames");
        // Widened first, because the absolute value of the smallest int32_t does not fit 32 bits.
        require(std::abs(std::int64_t{frame.stride}) >= test::row_bytes(frame.fourcc, frame.width),
                "an accepted frame's rows hold its pixels");
        // For a 16 x 16 picture this allows frames up to 31 wide and 47 high.
        require(frame.width < settings_.def_horizontal_size + 16 && frame.height < settings_.def_vertical_size + 32,
                "an accepted frame fits the macroblocks of the picture");
        session_loans_.take_over(kept);
        ++frames_accepted_;
        macroblocks_left_ -= macroblocks_of(settings_);
    }

    void flush() {
        const bool abort = input_.one_in(4);
        check_ending(trelVideoFlush(instance_, abort), abort);
    }

    void done() {
        const bool abort = input_.one_in(4);
        // Must come before open_ is cleared, because check_ending uses it to tell which result is
        // due. The session's loans are released only after trelVideoDone has returned.
        check_ending(trelVideoDone(instance_, abort), abort);
        open_ = false;
        session_loans_.clear();
    }

    void next_session() {
        done();
        init();
    }

    void check_ending(int result, bool abort) {
        if (!open_) return require(result == TREL_FAILED, "only a session can be flushed or closed");
        // Stays set until the next init: once frames were dropped, later endings of this session
        // can no longer be held to the count.
        frames_dropped_ |= abort;
        const bool may_have_refused = stream_.chunk_size <= 0 || stream_.bytes.size() >= stream_.capacity;
        // A stream that is full or has no chunk size excuses a failure, but not when the ending
        // aborts: that must succeed in any case.
        require(result == TREL_OK || (may_have_refused && !abort), "only a refusal makes a session fail");
        if (result != TREL_OK || frames_dropped_) return;
        require(frames_delivered() == frames_accepted_, "every accepted frame is delivered");
    }

    int frames_delivered() const {
        int frames = 0;
        for (const test::SideRecord& record : stream_.records) {
            // frames_coded is a running total for the session, so the last record counts and
            // nothing is added up. Without a record the result is 0, which suits a session that
            // accepted no frame.
            if (record.id == TREL_RECORD_ENCODING_STATS) frames = record.as<EncodingStatsRecord>().frames_coded;
        }
        return frames;
    }

    trelVideoInstance* const instance_;
    const trelVideoSettings& settings_;
    Input& input_;

    test::CollectingStream stream_;
    test::MetaDataStream meta_stream_;
    Loans instance_loans_;
    Loans session_loans_;

    // Not refilled by init, so all sessions of one input share it.
    int macroblocks_left_ = kMacroblockBudget;
    bool open_ = false;
    bool frames_dropped_ = false;
    int frames_accepted_ = 0;
};

void fuzz_session(Input input) {
    trelVideoSettings settings = any_settings(input);
    try_the_exports_without_an_instance(settings, input);

    // The raw record was tried above; from here on a repaired one is used, so that more inputs get
    // as far as a session. trelVideoNew may still refuse it.
    settings = test::repaired(settings);
    trelVideoInstance* instance = trelVideoNew(logging_resources, &settings);
    if (!instance) return;
    // Declared before the Host and so removed after it: the instance is freed while its directory
    // still exists.
    const test::WorkingDirectory directory;  // for the statistics file
    Host host(instance, settings, input);
    // The Host is made even when the picture is too large, as its destructor is what frees the
    // instance.
    if (macroblocks_of(settings) <= kMacroblockBudget) host.run();
}

}  // namespace
}  // namespace trelvideo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trelvideo::fuzz::fuzz_session({data, size});
    return 0;
}
