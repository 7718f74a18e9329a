#include "shortage/shortage.h"

#include <optional>

#include "api/small_video.h"
#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;

constexpr const char* kFile = "avcstat.log";

// A host's stream that goes on working in a shortage.
template <class Stream>
struct Spared : Stream {
    Spared() {
        this->request = spared<&OutputStream::request>;
        this->confirm = spared<&OutputStream::confirm>;
        this->auxinfo = spared<&OutputStream::auxinfo>;
        this->done = spared<&OutputStream::done>;
    }

    template <auto Function, class Result, class... Arguments>
    static Result spared(OutputStream* stream, Arguments... arguments) {
        const Exemption exemption;
        return (static_cast<Spared*>(stream)->plain.*Function)(stream, arguments...);
    }

    const OutputStream plain = *this;
};

// Runs `attempt(request, lasting)`, which tells whether the shortage struck, for every request until there is none left
// to refuse. No attempt may leave a block or a thread behind.
template <class Attempt>
void refuse_each_request(Attempt attempt) {
    for (const bool lasting : {false, true}) {
        int request = 0;
        for (bool struck = true; struck && !testing::Test::HasFailure(); ++request) {
            SCOPED_TRACE(testing::Message() << "request " << request << (lasting ? " and all later ones" : ""));
            const Holdings before = current_holdings();
            struck = attempt(request, lasting);
            const Holdings after = current_holdings();
            EXPECT_EQ(after.blocks, before.blocks);
            EXPECT_EQ(after.threads, before.threads);
        }
        EXPECT_GT(request, 1) << "nothing was refused";
    }
}

// Quick to code, but with every part that a session can have.
trelVideoSettings rich_settings() {
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, 32, 32, TREL_RATE_CONSTANT, 400000);
    settings.slice_arg = 2;
    settings.masking_type = TREL_MASKING_TEXTURE;
    settings.masking_strength = 50;
    settings.buffering = 0;
    settings.live_mode = 1;  // a picture that is too large is coded only once more
    settings.rd_optimization = 0;
    return settings;
}

TEST(Shortage, LeavesNoInstance) {
    const trelVideoSettings settings = rich_settings();
    refuse_each_request([&](int request, bool lasting) {
        const Shortage shortage(request, lasting);
        trelVideoInstance* instance = trelVideoNew(logging_resources, &settings);
        trelVideoFree(instance);
        const Exemption exemption;
        EXPECT_EQ(instance == nullptr, shortage.has_struck());
        return shortage.has_struck();
    });
}

TEST(Shortage, GivesNoParameterSets) {
    trelVideoSettings settings = rich_settings();
    Bytes buffer(TREL_PARAMETER_SETS_MAX_SIZE);
    refuse_each_request([&](int request, bool lasting) {
        const Shortage shortage(request, lasting);
        std::uint32_t size = 0;
        const int result = trelVideoGetParSets(nullptr, &settings, buffer.data(), &size);
        const Exemption exemption;
        EXPECT_EQ(result == TREL_FAILED && size == 0, shortage.has_struck());
        return shortage.has_struck();
    });
}

// An instance with all that it needs, made before any shortage. Its calls allocate nothing on the host's side.
struct Host {
    Host(std::uint32_t init_options, const Bytes& statistics) : options(init_options) { meta.stored = statistics; }
    ~Host() { trelVideoFree(instance); }

    int init() {
        void* const entries[] = {static_cast<OutputStream*>(&meta)};
        return trelVideoInit(instance, &stream, options, entries);
    }

    // The second frame brings user data that outgrows the buffers which the session began with.
    int put(const PackedFrame& frame) {
        UserDataBlock block{TREL_USER_DATA_UNREGISTERED, static_cast<int>(user_data.size()), user_data.data()};
        void* const entries[] = {&block};
        const std::uint32_t option = frames_accepted == 1 ? TREL_FRAME_USER_DATA_BLOCK : 0;
        return trelVideoPutFrame(instance, frame.pixels(), frame.stride, frame.width, frame.height, frame.fourcc,
                                 option, entries);
    }

    void put_all(const std::vector<PackedFrame>& frames) {
        frames_accepted = 0;
        for (const PackedFrame& frame : frames) frames_accepted += put(frame) == TREL_OK;
    }

    // The result of trelVideoDone.
    int code(const std::vector<PackedFrame>& frames) {
        put_all(frames);
        return trelVideoDone(instance, 0);
    }

    std::uint32_t options;
    Spared<CollectingStream> stream;
    Spared<MetaDataStream> meta;
    Bytes user_data = Bytes(10000, 0x55);
    std::size_t frames_accepted = 0;
    const trelVideoSettings settings = rich_settings();
    trelVideoInstance* const instance = trelVideoNew(logging_resources, &settings);
};

// The parameter is the option word of trelVideoInit. There are always statistics for a second pass.
class SessionShortage : public testing::TestWithParam<std::uint32_t> {
protected:
    SessionShortage() {
        for (const Frame& frame : make_clip(Content::Motion, 32, 32, 3)) frames.push_back(pack_frame(frame));
        Host first_pass(TREL_INIT_FIRST_PASS, {});
        first_pass.init();
        first_pass.code(frames);
        statistics = first_pass.meta.stored;

        const auto host = make_host();
        host->init();
        EXPECT_EQ(host->code(frames), TREL_OK);
        undisturbed = host->stream.bytes;
    }

    std::unique_ptr<Host> make_host() {
        directory.write(kFile, statistics);
        return std::make_unique<Host>(GetParam(), statistics);
    }

    const WorkingDirectory directory;
    std::vector<PackedFrame> frames;
    Bytes statistics;
    Bytes undisturbed;  // the stream when nothing is refused
};

TEST_P(SessionShortage, OpensNoSessionAndSpoilsNoLaterOne) {
    refuse_each_request([&](int request, bool lasting) {
        const auto host = make_host();
        const int threads = current_holdings().threads;
        std::optional<Shortage> shortage(std::in_place, request, lasting);
        const int result = host->init();
        const bool struck = shortage->has_struck();
        shortage.reset();
        EXPECT_EQ(result == TREL_FAILED, struck);
        if (!struck || lasting) return struck;  // the instance is freed as it is

        EXPECT_EQ(current_holdings().threads, threads);
        EXPECT_EQ(host->put(frames[0]), TREL_FAILED);
        EXPECT_EQ(host->init(), TREL_OK);
        EXPECT_EQ(host->code(frames), TREL_OK);
        EXPECT_EQ(host->stream.bytes, undisturbed);
        return true;
    });
}

// A frame whose user data finds no memory is coded without it; any other refusal ends the coding.
TEST_P(SessionShortage, AbortsTheCodingOrLosesNoFrame) {
    int aborted_sessions = 0;
    refuse_each_request([&](int request, bool lasting) {
        const auto host = make_host();
        EXPECT_EQ(host->init(), TREL_OK);
        std::optional<Shortage> shortage(std::in_place, request, lasting);
        const bool finished = host->code(frames) == TREL_OK;
        const bool struck = shortage->has_struck();
        shortage.reset();

        const std::string types = unit_types(access_units(host->stream));
        EXPECT_EQ(finished, types.size() == frames.size() + 1) << types;
        EXPECT_TRUE(finished ? host->frames_accepted == frames.size() : struck);
        aborted_sessions += !finished;
        EXPECT_EQ(host->init(), TREL_OK);
        EXPECT_EQ(host->code(frames), TREL_OK);
        return struck;
    });
    EXPECT_GT(aborted_sessions, 0);
}

// A frame is refused only once the coding has failed, and a flush then says that it aborts. The coding may also fail
// after the last frame, while the loop runs on, or within the flush, which then reports it by its result. There are
// more frames than the input pool holds, so that pictures are coded while the host waits to put one.
TEST_P(SessionShortage, MakesAFlushAfterAFailedCodingAnAbort) {
    std::vector<PackedFrame> more_frames;
    for (int repeat = 0; repeat < 4; ++repeat) more_frames.insert(more_frames.end(), frames.begin(), frames.end());
    { const MessageLog first_log; }  // leaves room in the list of logs, which later ones use
    int refused_frames = 0;
    refuse_each_request([&](int request, bool lasting) {
        const auto host = make_host();
        EXPECT_EQ(host->init(), TREL_OK);
        std::optional<Shortage> shortage(std::in_place, request, lasting);
        host->put_all(more_frames);
        const bool struck = shortage->has_struck();
        shortage.reset();

        const MessageLog log;
        const int flushed = trelVideoFlush(host->instance, 0);
        const std::vector<std::string> reports = log.lines(Printer::Report);
        const bool refused = host->frames_accepted < more_frames.size();
        EXPECT_TRUE(!refused || struck);
        EXPECT_THAT(reports, ElementsAre(AnyOf("H.264/AVC: Flush", "H.264/AVC: Abort")));
        const bool aborts = reports == std::vector<std::string>{"H.264/AVC: Abort"};
        EXPECT_TRUE(aborts || !refused) << "a frame was refused";
        EXPECT_TRUE(!aborts || flushed == TREL_FAILED);
        refused_frames += refused;
        return struck;
    });
    EXPECT_GT(refused_frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Passes, SessionShortage,
                         testing::Values(0u, TREL_INIT_FIRST_PASS, TREL_INIT_SECOND_PASS, TREL_INIT_STATS_FILE));

// The host may destroy what it gave to a call that failed.
TEST(Shortage, MakesTheInstanceForgetTheOptionsOfTheFailedCall) {
    const Clip clip = make_clip(Content::Motion, 32, 32, 4);
    MetaDataStream first_pass;
    encode(rich_settings(), clip, {.init = {{TREL_INIT_FIRST_PASS, &first_pass}}});
    const Bytes plain = encode(rich_settings(), clip).stream;
    const ChapterMark marks[] = {{2, 0}, {TREL_CHAPTERS_END, 0}};

    for (const int request : {0, 10}) {  // for the statistics, and within the engine
        Session session(rich_settings());
        Spared<MetaDataStream> meta;
        meta.stored = first_pass.stored;
        void* const entries[] = {static_cast<OutputStream*>(&meta), const_cast<ChapterMark*>(marks)};
        std::optional<Shortage> shortage(std::in_place, request, true);
        const int result =
            trelVideoInit(session.instance(), &session.stream, TREL_INIT_SECOND_PASS | TREL_INIT_CHAPTERS, entries);
        shortage.reset();
        ASSERT_EQ(result, TREL_FAILED);

        std::erase(meta.calls, TREL_META_READ);
        ASSERT_TRUE(session.init() == TREL_OK && session.put(clip) == TREL_OK && session.done() == TREL_OK);
        EXPECT_EQ(session.stream.bytes, plain);
        EXPECT_THAT(meta.calls, ElementsAre(TREL_META_OPEN_READ, TREL_META_GET_SIZE, TREL_META_CLOSE));
    }
}

}  // namespace
}  // namespace trelvideo::test
