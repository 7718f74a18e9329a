/*
 * Runs two-pass variable-bit-rate encodes and compares their coded bytes, the order of calls made
 * to the host's stream, and the statistics handed from one pass to the next. The fixture's session
 * is initialized, fed and finished repeatedly, so what an instance remembers between rounds is
 * part of what is tested. Statistics travel either through the host's stream, which stores them in
 * memory, or through a file in the working directory, and both routes must give the same result.
 */
#include <filesystem>

#include "api/small_video.h"
#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr const char* kFile = "avcstat.log";
constexpr const char* kFirstPassMessage = "H.264/AVC: analyzer pass ...";
constexpr const char* kSecondPassMessage = "H.264/AVC: encoder pass ...";
// The stored size is the header plus one record for each frame: two frames give 8 + 2 * 68 = 144
// bytes.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordSize = 68;

// Each test runs in an empty directory, where the statistics file would appear.
class Multipass : public testing::Test {
protected:
    // One more session of the instance; gives its stream.
    Bytes run(const Options& options, Session* other = nullptr) {
        Session& used = other ? *other : session;
        EXPECT_EQ(used.init(options), TREL_OK);
        EXPECT_EQ(used.put(clip), TREL_OK);
        EXPECT_EQ(used.done(), TREL_OK);
        return used.stream.bytes;
    }

    // Members are built in this order and destroyed in reverse, so the directory outlives the
    // session, and the settings exist before the session takes them.
    const WorkingDirectory directory;
    const trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, TREL_RATE_VARIABLE, 80000);
    Clip clip = small_clip(12, Content::Cut);
    MetaDataStream meta;
    Session session{settings};
    const MessageLog log;
};

TEST_F(Multipass, TalksToTheMetaDataStreamInAFixedOrder) {
    clip.resize(2);
    run({{TREL_INIT_FIRST_PASS, &meta}});
    // The ids are spelled as numbers, so a renumbered constant fails here too. Emptying the list
    // lets the next check see the second session alone.
    EXPECT_THAT(std::exchange(meta.calls, {}), ElementsAre(0x100007, 0x100001, 0x100004, 0x100004, 0x100003));
    EXPECT_THAT(meta.stored, SizeIs(kHeaderSize + 2 * kRecordSize));
    EXPECT_THAT(log.lines(Printer::Report), Contains(kFirstPassMessage));

    run({{TREL_INIT_SECOND_PASS, &meta}});
    // After reading, the second pass repeats the five calls of the first, from 0x100007 to the
    // later 0x100003. The stream is finished only here, not after the first pass.
    EXPECT_THAT(meta.calls, ElementsAre(0x100002, 0x100009, 0x100005, 0x100003, 0x100007, 0x100001, 0x100004, 0x100004,
                                        0x100003, 0x100008, MetaDataStream::kDone));
    EXPECT_THAT(log.lines(Printer::Report), Contains(kSecondPassMessage));
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

// The host is not told to drop what it holds, so the records follow those of the pass before.
TEST_F(Multipass, RepeatsTheFirstPassWithoutAReset) {
    clip.resize(2);
    const Bytes first_pass = run({{TREL_INIT_FIRST_PASS, &meta}});
    meta.calls.clear();
    // An init without entries stays in first-pass mode and goes on using the same stream.
    EXPECT_EQ(run({}), first_pass);
    EXPECT_THAT(meta.calls, ElementsAre(TREL_META_WRITE, TREL_META_WRITE, TREL_META_CLOSE));
}

TEST_F(Multipass, GivesTheSameBytesThroughTheFileAndThroughTheStream) {
    const Bytes first_pass = run({{TREL_INIT_FIRST_PASS, &meta}});
    // Copied now because the second pass writes to the stream again.
    const std::string statistics(meta.stored.begin(), meta.stored.end());
    const Bytes second_pass = run({{TREL_INIT_SECOND_PASS, &meta}});
    EXPECT_NE(second_pass, first_pass);
    EXPECT_TRUE(decodes_to_reconstruction(session.result()));

    Session with_file(settings);
    // The same option serves both passes: with no file present it analyzes and leaves one, and
    // with the file present it encodes from it and removes it.
    EXPECT_EQ(run({{TREL_INIT_STATS_FILE, nullptr}}, &with_file), first_pass);
    EXPECT_EQ(directory.read(kFile), statistics);
    EXPECT_EQ(run({{TREL_INIT_STATS_FILE, nullptr}}, &with_file), second_pass);
    EXPECT_FALSE(std::filesystem::exists(kFile));
}

TEST_F(Multipass, AnnouncesThePassOnlyAfterTheStreamIsOpen) {
    // The log travels behind the stream base, since the callback captures nothing and has to cast
    // its way back to it.
    struct Witness : OutputStream {
        const MessageLog* log;
    } witness{{}, &log};
    witness.auxinfo = [](OutputStream* stream, std::uint32_t, std::uint32_t id, void*, std::int32_t) {
        const auto reports = static_cast<Witness*>(stream)->log->lines(Printer::Report);
        EXPECT_EQ(reports.empty(), id == TREL_META_RESET || id == TREL_META_OPEN_WRITE) << id;
        return 0;
    };
    witness.done = [](OutputStream*, std::int32_t) {};
    run({{TREL_INIT_FIRST_PASS, &witness}});
}

TEST_F(Multipass, FallsBackToAFirstPassWhenTheHostHoldsNothing) {
    run({{TREL_INIT_SECOND_PASS, &meta}});
    EXPECT_THAT(log.lines(Printer::Error),
                ElementsAre("H.264/AVC Error: No meta data found for multipass. Starting analyzer pass ..."));
    // Only the opening matters here: the failed read, then the start of a first pass.
    meta.calls.resize(3);
    EXPECT_THAT(meta.calls, ElementsAre(TREL_META_OPEN_READ, TREL_META_RESET, TREL_META_OPEN_WRITE));
    EXPECT_THAT(meta.stored, SizeIs(kHeaderSize + clip.size() * kRecordSize));
}

// Until other statistics replace them: the file's, or those of a stream that a failed session did not get to read.
TEST_F(Multipass, ForgetsTheStreamButKeepsItsStatisticsAfterTheSecondPass) {
    run({{TREL_INIT_FIRST_PASS, &meta}});
    const Bytes second_pass = run({{TREL_INIT_SECOND_PASS, &meta}});
    meta.calls.clear();
    EXPECT_EQ(run({}), second_pass);
    EXPECT_THAT(meta.calls, IsEmpty());

    OutputStream refusing{};
    refusing.auxinfo = [](OutputStream*, std::uint32_t, std::uint32_t id, void* data, std::int32_t) {
        if (id == TREL_META_GET_SIZE) *static_cast<std::uint32_t*>(data) = UINT32_MAX;
        return 0;
    };
    EXPECT_EQ(session.init({{TREL_INIT_SECOND_PASS, &refusing}}), TREL_FAILED);
    // The failed init has not disturbed the held statistics, so a plain init still repeats the
    // second pass.
    EXPECT_EQ(run({}), second_pass);

    clip = small_clip(12, Content::Motion);
    run({{TREL_INIT_STATS_FILE, nullptr}});
    const std::string statistics = directory.read(kFile);
    const Bytes by_file = run({{TREL_INIT_STATS_FILE, nullptr}});
    Session other(settings);
    // The second pass has removed the file, so a fresh instance needs it put back. Equal bytes
    // show that nothing of the older statistics remained in the first instance.
    directory.write(kFile, statistics);
    EXPECT_EQ(by_file, run({{TREL_INIT_STATS_FILE, nullptr}}, &other));
}

// Its records give the types, so the range's fourth frame is an I picture as in the whole. Only the first picture,
// which no stream can open with a B picture, differs.
TEST_F(Multipass, RepeatsTheSecondPassOverARangeOfItsRecords) {
    trelVideoSettings short_groups = settings;
    short_groups.idr_interval = 6;
    Session instance(repaired(short_groups));
    const auto display_types = [&] { return unit_types(in_display_order(instance.result().units)); };
    run({{TREL_INIT_FIRST_PASS, &meta}}, &instance);
    const Bytes whole = run({{TREL_INIT_SECOND_PASS, &meta}}, &instance);
    const std::string whole_types = display_types();
    meta.calls.clear();

    // Starts at record 3 and takes six, matching frames 3 to 8 of the clip. With an IDR interval
    // of 6, frame 6 is the fourth of them.
    const StatsRange range{3, 6};
    clip = {clip.begin() + 3, clip.begin() + 9};
    const Bytes part = run({{TREL_INIT_STATS_RANGE, &range}}, &instance);
    EXPECT_TRUE(decodes_to_reconstruction(instance.result()));
    EXPECT_LT(part.size(), whole.size());
    EXPECT_EQ(display_types(), 'I' + whole_types.substr(4, 5));
    EXPECT_THAT(meta.calls, IsEmpty());
}

TEST_F(Multipass, FailsToOpenASessionWhenTheHostClaimsAnImpossibleSize) {
    OutputStream boastful{};
    boastful.auxinfo = [](OutputStream*, std::uint32_t, std::uint32_t id, void* data, std::int32_t) {
        if (id == TREL_META_GET_SIZE) *static_cast<std::uint32_t*>(data) = UINT32_MAX;
        return 0;
    };
    boastful.done = [](OutputStream*, std::int32_t) {};
    EXPECT_EQ(session.init({{TREL_INIT_SECOND_PASS, &boastful}}), TREL_FAILED);
    // With no earlier statistics to fall back on, the instance must code as if multipass had never
    // been asked for.
    EXPECT_EQ(run({}), encode(settings, clip).stream);
}

TEST_F(Multipass, NeedsRateControlButStillConsumesItsEntries) {
    const ChapterMark marks[] = {{1, 0}, {TREL_CHAPTERS_END, 0}};
    const StatsRange range{1, 1};
    const Options modes[] = {
        {{TREL_INIT_FIRST_PASS, &meta}}, {{TREL_INIT_STATS_RANGE, &range}}, {{TREL_INIT_STATS_FILE, nullptr}}};
    for (Options options : modes) {
        options[TREL_INIT_CHAPTERS] = marks;
        EXPECT_EQ(unit_types(encode(small_settings(), small_clip(3), {.init = options}).units), "IIP.");
    }
    EXPECT_THAT(meta.calls, IsEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

}  // namespace
}  // namespace trelvideo::test
