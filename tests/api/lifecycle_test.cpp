/*
 * Drives the exported calls through the life of an encoder instance: making it, opening a session,
 * putting frames, flushing, closing and freeing. Frames, flushes and closing need an open session,
 * and a closed one may be followed by another on the same instance. Several tests provoke a
 * refusal or an early end and then compare the stream byte for byte with that of an undisturbed
 * encode, so that any leftover state shows. Others read the coded order as a string of picture
 * types, in which a dot marks the end of a sequence.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <string_view>

#include "api/small_video.h"

// C linkage keeps the name unmangled, so that the linker can match it with a definition compiled
// as C.
extern "C" std::int32_t encode_one_frame_from_c(trelGetResource get_rc);

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

TEST(Exports, ServeAHostWrittenInC) {
    EXPECT_GT(encode_one_frame_from_c(logging_resources), 0);
}

// The failure value depends on the export: a null pointer, a check code, TREL_FAILED, or -1 for
// the buffer state, where 0 is the answer of an instance without a session. Freeing null returns
// nothing to check; getting past the call is the test.
TEST(Exports, RefuseNullPointers) {
    CollectingStream stream;
    FrameDescriptor frame{};
    const std::uint8_t pixel = 0;
    EXPECT_EQ(trelVideoDefaults(nullptr, TREL_PRESET_MAIN, TREL_PAL), nullptr);
    EXPECT_EQ(trelVideoChkSettings(logging_resources, nullptr, 0, 0), TREL_CHECK_NO_SETTINGS);
    EXPECT_EQ(trelVideoNew(logging_resources, nullptr), nullptr);
    EXPECT_EQ(trelVideoInit(nullptr, &stream, 0, nullptr), TREL_FAILED);
    EXPECT_EQ(trelVideoPutFrame(nullptr, &pixel, 1, 1, 1, TREL_FOURCC_I420, 0, nullptr), TREL_FAILED);
    EXPECT_EQ(trelVideoPutFrameV(nullptr, &frame, 0, nullptr), TREL_FAILED);
    EXPECT_EQ(trelVideoFlush(nullptr, 0), TREL_FAILED);
    EXPECT_EQ(trelVideoDone(nullptr, 0), TREL_FAILED);
    EXPECT_EQ(trelVideoGetVBVState(nullptr), -1);
    trelVideoFree(nullptr);

    // A refused init must leave the instance fit to be opened. The null descriptor is tried only
    // once a session is open, so that the missing session cannot be the cause of its failure.
    Session session(small_settings());
    EXPECT_EQ(trelVideoInit(session.instance(), nullptr, 0, nullptr), TREL_FAILED);
    ASSERT_EQ(session.init(), TREL_OK);
    EXPECT_EQ(trelVideoPutFrameV(session.instance(), nullptr, 0, nullptr), TREL_FAILED);
}

// The output stream needs all four of its functions, and a meta-data stream in use its two; the others may be null.
TEST(Exports, OpenNoSessionOnAStreamWithoutAFunctionThatItNeeds) {
    // A variable bit rate, because the meta-data stream would be ignored at a fixed QP and its
    // missing functions would go unnoticed.
    const trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, TREL_RATE_VARIABLE, 80000);
    const struct {
        bool meta;
        const char* name;
        void (*remove)(OutputStream& stream);
    } missing[] = {
        {false, "request", [](OutputStream& stream) { stream.request = nullptr; }},
        {false, "confirm", [](OutputStream& stream) { stream.confirm = nullptr; }},
        {false, "usable_bytes", [](OutputStream& stream) { stream.usable_bytes = nullptr; }},
        {false, "auxinfo", [](OutputStream& stream) { stream.auxinfo = nullptr; }},
        {true, "auxinfo", [](OutputStream& stream) { stream.auxinfo = nullptr; }},
        {true, "done", [](OutputStream& stream) { stream.done = nullptr; }},
    };
    const Clip clip = small_clip(3);
    Session session(settings);
    const MessageLog log;
    std::vector<std::string> expected_errors;
    for (const auto& function : missing) {
        for (const std::uint32_t pass : {TREL_INIT_FIRST_PASS, TREL_INIT_SECOND_PASS}) {
            CollectingStream output;
            MetaDataStream meta;
            // Only one of the two streams loses a function, so the error can be traced to it. The
            // cast gives both branches of the conditional the same type, without which it would
            // not yield a reference to the stream itself.
            function.remove(function.meta ? static_cast<OutputStream&>(meta) : output);
            // Converted to the base class before it becomes a void pointer, because a cast back
            // from void applies no base-class adjustment.
            void* const entries[] = {static_cast<OutputStream*>(&meta)};
            EXPECT_EQ(trelVideoInit(session.instance(), &output, pass, entries), TREL_FAILED) << function.name;
            // The refusal has to come before the meta-data stream is used at all, even when it is
            // the output stream that is incomplete.
            EXPECT_THAT(meta.calls, IsEmpty());
            expected_errors.push_back(std::string("H.264/AVC Error: The ") + (function.meta ? "meta data" : "output") +
                                      " stream lacks its " + function.name + " function.");
        }
    }
    // Six removals in two passes give twelve messages, in the order of the loops. The same
    // instance must then still open and code normally.
    EXPECT_EQ(log.lines(Printer::Error), expected_errors);
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);
    EXPECT_EQ(session.stream.bytes, encode(settings, clip).stream);

    // At a fixed QP a meta-data stream is not used.
    OutputStream unused{};
    // All functions of this stream are null, and the session opens nonetheless.
    EXPECT_EQ(encode(small_settings(), clip, {.init = {{TREL_INIT_FIRST_PASS, &unused}}}).stream,
              encode(small_settings(), clip).stream);
}

TEST(Exports, IncludeThreeThatDoNothing) {
    trelVideoPerformance();
    EXPECT_EQ(trelVideoGetMaxBitrate(), 0);
    EXPECT_EQ(trelVideoUpdateSettings(), 0);
}

// The emulator that runs the 32-bit tests computes correctly even in the MMX state, so look at the registers' tags.
bool x87_registers_are_empty() {
    // The 14 words are the 28 bytes of the x87 environment in its 32-bit layout, and word 4 is the
    // tag word, with two bits for each of eight registers. Both bits set mean empty, hence 0xFFFF;
    // an MMX instruction marks the registers as in use until emms. The environment is loaded back
    // because fnstenv masks the floating-point exceptions as it stores.
    std::array<std::uint16_t, 14> environment{};
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(environment));
    return environment[4] == 0xFFFF;
}

TEST(Exports, NeverLeaveTheHostInTheMmxState) {
    trelVideoSettings settings = small_settings(1);
    // The integer SSE instructions work on the MMX registers, so this level can leave the state
    // that the test looks for.
    settings.cpu_opt = TREL_CPU_INTEGER_SSE;
    Session session(settings);
    std::atomic<int> spoilt_calls = 0;
    // The host's own functions are called from inside the encoder and may use the x87 unit as
    // well, so the state is checked there too and not only when an export returns. Violations are
    // counted here and judged once at the end.
    session.stream.on_call = [&] { spoilt_calls += !x87_registers_are_empty(); };
    // A packed format makes each frame go through a colour conversion on its way in.
    session.format.fourcc = TREL_FOURCC_BGRA;

    EXPECT_TRUE(session.init() == TREL_OK && x87_registers_are_empty());
    for (const Frame& frame : small_clip(6)) EXPECT_TRUE(session.put(frame) == TREL_OK && x87_registers_are_empty());
    EXPECT_TRUE(session.flush() == TREL_OK && x87_registers_are_empty());
    EXPECT_TRUE(session.done() == TREL_OK && x87_registers_are_empty());
    EXPECT_EQ(spoilt_calls, 0);
}

TEST(Instance, IsNotMadeOfBadSettingsWhichStayAsTheyWere) {
    trelVideoSettings settings = small_settings();
    settings.frame_rate = 29.97;
    settings.def_horizontal_size = 8;
    const trelVideoSettings before = settings;

    const MessageLog log;
    EXPECT_EQ(trelVideoNew(logging_resources, &settings), nullptr);
    // Compares the whole structure, so that a repair or rounding of any single setting would show.
    EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0);
    EXPECT_THAT(log.lines(Printer::Trace),
                ElementsAre("H.264/AVC: Creating new encoder instance ...", "H.264/AVC: \t \t check settings failed."));
}

TEST(Instance, TellsItsLifeAndSumsUpTheSession) {
    const MessageLog log;
    // The result is dropped, and the session inside encode has been freed by the time the log is
    // read, which is why the last trace can be expected.
    encode(small_settings(), small_clip(3));

    EXPECT_THAT(
        log.lines(Printer::Trace, TREL_TRACE_LIFE_CYCLE),
        ElementsAre("H.264/AVC: Creating new encoder instance ...", "H.264/AVC: Initalizing encoder instance ...",
                    "H.264/AVC: Finishing encoding session ...", "H.264/AVC: Destroying encoder instance ..."));
    const std::string rule(80, '-');
    // Sizes, rates and times vary, so patterns stand for them: the bit count and rate may not
    // start with 0, and each PSNR has to start with 3 or 4, as 38.2 does. The elapsed time may be
    // zero.
    EXPECT_THAT(log.lines(Printer::Report),
                ElementsAre("\nH.264 Encoding Done.", rule, "Frames: 3 incoming, 3 encoded",
                            MatchesRegex("Bits written: [1-9][0-9.]+ kbits \\([0-9.]+ kbytes\\)"),
                            MatchesRegex("Avg. Bitrate: [1-9][0-9.]+ kbits per second"),
                            MatchesRegex("Overall PSNR: Y=[34][0-9.]+ U=[34][0-9.]+ V=[34][0-9.]+"),
                            MatchesRegex("Time elapsed: [0-9.]+ seconds"), rule));
}

TEST(Instance, RefusesCallsOutOfOrderAndIsNoneTheWorse) {
    const Clip clip = small_clip(4);
    Session session(small_settings(1));
    // Tries every call that needs a session, with and without abort. It runs before the first init
    // and again after done, and the empty report shows that a refused done prints no summary.
    const auto expect_no_session = [&] {
        const MessageLog log;
        EXPECT_EQ(session.put(pack_frame(clip[0])), TREL_FAILED);
        for (const bool abort : {false, true}) {
            EXPECT_EQ(session.flush(abort), TREL_FAILED);
            EXPECT_EQ(session.done(abort), TREL_FAILED);
        }
        EXPECT_THAT(log.lines(Printer::Report), IsEmpty());
    };

    expect_no_session();
    EXPECT_EQ(trelVideoGetVBVState(session.instance()), 0);
    ASSERT_EQ(session.init(), TREL_OK);
    CollectingStream other;
    // A second init must not redirect the open session: the frames put afterwards are expected in
    // the first stream.
    EXPECT_EQ(trelVideoInit(session.instance(), &other, 0, nullptr), TREL_FAILED);
    ASSERT_EQ(session.put(clip), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);
    expect_no_session();
    EXPECT_EQ(session.stream.bytes, encode(small_settings(1), clip).stream);
}

TEST(Instance, CodesASecondSessionLikeTheFirstHoweverThatEnded) {
    // Rate control carries its state from picture to picture, so anything left from the first
    // session would change the sizes or bytes of the second.
    const trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, TREL_RATE_VARIABLE, 80000);
    const Clip clip = small_clip(7);
    const Encoded expected = encode(settings, clip);
    enum class Ending { Finished, Aborted, Refused };
    for (const Ending ending : {Ending::Finished, Ending::Aborted, Ending::Refused}) {
        SCOPED_TRACE(static_cast<int>(ending));
        Session session(settings);
        // With room for one byte the stream cannot take the coded data. The calls of the first
        // session may therefore fail, and their results are deliberately not asserted.
        if (ending == Ending::Refused) session.stream.capacity = 1;
        ASSERT_EQ(session.init(), TREL_OK);
        // The shifted times and the different content are there to be forgotten. The second
        // session must again start at decoding stamp 0 and code the clip as a new instance would.
        const std::int32_t offset = 10;
        session.put(clip[0], {{TREL_FRAME_OFFSET, &offset}});
        session.put(small_clip(4, Content::Texture));
        session.done(ending == Ending::Aborted);

        session.stream.capacity = SIZE_MAX;
        ASSERT_EQ(session.init(), TREL_OK);
        ASSERT_EQ(session.put(clip), TREL_OK);
        ASSERT_EQ(session.done(), TREL_OK);
        EXPECT_EQ(session.stream.bytes, expected.stream);
        EXPECT_EQ(session.result().units.front().timing.decoding_stamp, 0u);
    }
}

TEST(Instance, IsFreedWithItsSessionOpen) {
    const MessageLog log;
    {
        // Neither flushed nor closed, the instance is freed at the end of this scope while the log
        // is still listening.
        Session session(small_settings(2));
        ASSERT_EQ(session.init(), TREL_OK);
        ASSERT_EQ(session.put(small_clip(6)), TREL_OK);
    }
    EXPECT_THAT(log.lines(Printer::Error), IsEmpty());
}

TEST(Instance, IsIndependentOfOthersThatRunMeanwhile) {
    // The variants differ in B pictures, routines, entropy coding and content, so that state
    // shared between instances would be likely to show. Variant 3, for example, has three B
    // pictures, the plain routines and entropy mode 3 / 2 = 1.
    const auto encode_variant = [](int variant) {
        trelVideoSettings settings = small_settings(variant);
        settings.cpu_opt = variant % 2 == 0 ? TREL_CPU_AUTOMATIC : TREL_CPU_PLAIN;
        settings.entropy_coding_mode = variant / 2;
        return encode(settings, make_clip(Content::Motion, kWidth, kHeight, 12, variant)).stream;
    };
    std::vector<std::future<Bytes>> together;
    for (int variant = 0; variant < 4; ++variant) {
        // The launch policy matters: by default the library may defer a task until get(), and the
        // encoders would then run one after another.
        together.push_back(std::async(std::launch::async, encode_variant, variant));
    }
    for (int variant = 0; variant < 4; ++variant) EXPECT_EQ(together[variant].get(), encode_variant(variant));
}

TEST(Flush, DeliversEverythingAndLeavesDoneNothingToAdd) {
    Session session(small_settings(2));
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(small_clip(6)), TREL_OK);
    ASSERT_EQ(session.flush(), TREL_OK);
    EXPECT_THAT(log.lines(Printer::Report), ElementsAre("H.264/AVC: Flush"));
    // With two B pictures between references, frames 0 to 5 are coded as 0, 3, 1, 2, 5, 4. The
    // last group has only one B picture because frame 5 must itself be a reference when nothing
    // follows it. A second flush and the closing of the session leave this string unchanged.
    EXPECT_EQ(unit_types(session.result().units), "IPbbPb.");

    ASSERT_EQ(session.flush(), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);
    EXPECT_EQ(unit_types(session.result().units), "IPbbPb.");
}

// 'p' puts a frame, 'f' flushes, 'a' flushes with abort and 'd' closes the session. The frame after a flush waits for
// the look-ahead, so an abort drops it.
TEST(Flush, EndsASequenceOnlyWhenItHasPictures) {
    const struct {
        const char* calls;
        const char* types;
    } sessions[] = {
        {"d", ""},
        {"fd", ""},
        {"fpppd", "IPP\\."},
        {"pppffd", "IPP\\."},
        {"pppfad", "IPP\\."},
        {"pppfpad", "IPP\\."},
        {"pppad", "(IP?)?"},
        {"pppfpd", "IPP\\.I\\."},
    };
    for (const auto& calls : sessions) {
        Session session(small_settings());
        ASSERT_EQ(session.init(), TREL_OK);
        // Four frames suffice for the string with the most 'p' calls; a longer one needs a longer
        // clip, since the index is not checked.
        const Clip clip = small_clip(4);
        std::size_t frame = 0;
        for (const char call : std::string_view(calls.calls)) {
            switch (call) {
                case 'p': ASSERT_EQ(session.put(clip[frame++]), TREL_OK); break;
                case 'f': ASSERT_EQ(session.flush(), TREL_OK); break;
                case 'a': ASSERT_EQ(session.flush(true), TREL_OK); break;
                default: ASSERT_EQ(session.done(), TREL_OK);
            }
        }
        const std::vector<AccessUnit> units = session.result().units;
        EXPECT_THAT(unit_types(units), MatchesRegex(calls.types)) << calls.calls;
        // Each access unit has exactly one timing record, whichever way the session ended, so
        // dropped frames must not leave a record behind.
        const auto timing_records = std::ranges::count(session.stream.records, TREL_RECORD_TIMING, &SideRecord::id);
        EXPECT_EQ(timing_records, std::ssize(units)) << calls.calls;
    }
}

TEST(Flush, MayBeFollowedByFramesWhichStartANewSequence) {
    Session session(small_settings(2));
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(small_clip(3)), TREL_OK);
    ASSERT_EQ(session.flush(), TREL_OK);
    ASSERT_EQ(session.put(small_clip(8, Content::Texture)), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    const Encoded encoded = session.result();
    EXPECT_EQ(unit_types(encoded.units), "IPb.IPbbPbbP.");
    EXPECT_TRUE(decodes_to_reconstruction(encoded));
}

// Three frames are never enough to close a group with three B pictures, so only the first can have been coded.
TEST(Abort, DropsTheWaitingFramesAndStartsAfresh) {
    Session session(small_settings(3));
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(small_clip(3)), TREL_OK);
    ASSERT_EQ(session.flush(true), TREL_OK);
    EXPECT_THAT(log.lines(Printer::Report), ElementsAre("H.264/AVC: Abort"));
    ASSERT_EQ(session.put(small_clip(5, Content::Texture)), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    const Encoded encoded = session.result();
    EXPECT_THAT(unit_types(encoded.units), MatchesRegex("I?IPbbb\\."));
    EXPECT_TRUE(decodes_to_reconstruction(encoded));
    const TimingRecord restart = encoded.units[encoded.units.size() - 6].timing;
    EXPECT_EQ(restart.presentation_stamp - restart.decoding_stamp, TREL_STAMPS_PER_SECOND / 25u);
}

TEST(Abort, ClosesTheSessionWithoutEndingTheSequence) {
    Session session(small_settings(3));
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(small_clip(3)), TREL_OK);
    // Closing with abort still succeeds, but the waiting frames are dropped and no dot appears,
    // unlike after a normal done.
    EXPECT_EQ(session.done(true), TREL_OK);
    EXPECT_THAT(unit_types(session.result().units), MatchesRegex("I?"));
    EXPECT_THAT(log.lines(Printer::Trace), Contains("H.264/AVC: Aborting encoding session ..."));
}

}  // namespace
}  // namespace trelvideo::test
