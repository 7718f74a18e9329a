/*
 * Checks what the encoder does with the functions that a host lends it or leaves out, and what it
 * then prints. The fixture points the configuration variable at a directory of its own before a
 * test body runs, so a profile written there steers the sessions that the test opens afterwards.
 * Output is read back either through a message log, when the printers come from the test support,
 * or by capturing the process's own streams, when the host supplies none. The expected texts also
 * pin down where long messages are cut and that text from outside is never used as a format.
 */
#include <cstdlib>
#include <optional>
#include <string_view>

#include "api/instance.h"
#include "api/small_video.h"
#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;

// Each test has a profile of its own, empty at first.
class HostFunctions : public testing::Test {
protected:
    static constexpr const char* kVariable = "XDG_CONFIG_HOME";

    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not outlive a change of that variable.
    HostFunctions() {
        if (const char* value = std::getenv(kVariable)) previous_value_ = value;
        setenv(kVariable, directory_.path().c_str(), 1);
    }
    ~HostFunctions() override {
        // Restoring tells an unset variable from an empty one, which is why an optional holds it.
        // This body runs before the members are destroyed, so the variable no longer names the
        // directory when that goes.
        previous_value_ ? setenv(kVariable, previous_value_->c_str(), 1) : unsetenv(kVariable);
    }

    void set_profile(const std::string& line) const { directory_.write("trelvideo/win.ini", "[KESTAN]\n" + line); }

private:
    const TemporaryDirectory directory_;
    std::optional<std::string> previous_value_;
};

// Leaves out the trace printer alone, so that traces take the default route while the log still
// gets the other messages.
trelFunction without_trace_printer(const char* name) {
    return std::string_view(name) == "dbg_printf" ? nullptr : logging_resources(name);
}

TEST_F(HostFunctions, AreAskedForByName) {
    // Static because a lambda that becomes a plain function pointer can capture nothing; cleared
    // so that a repeated run in one process starts empty.
    static std::vector<std::string> names;
    names.clear();
    fetch_host_callbacks([](const char* name) -> trelFunction {
        names.emplace_back(name);
        return nullptr;
    });
    EXPECT_THAT(names,
                ElementsAre("err_printf", "wrn_printf", "inf_printf", "prg_printf", "dbg_printf", "malloc", "free"));
}

TEST_F(HostFunctions, DefaultToLinesOnTheDebugOutput) {
    testing::internal::CaptureStderr();
    {
        // The FOURCC spells "%s%n", which would read missing arguments if it ever served as a
        // format. The 600 characters of the last warning are cut to 510 and a line feed is added,
        // so its digit, the last character, is lost. The inner scope frees the session before the
        // captured text is compared.
        Session session(small_settings(), nullptr);
        EXPECT_EQ(session.init(), TREL_OK);
        EXPECT_EQ(trelVideoPutFrame(session.instance(), "", 0, 0, 0, TREL_FOURCC('%', 's', '%', 'n'), 0, nullptr),
                  TREL_FAILED);
        EXPECT_EQ(session.flush(), TREL_OK);
        session.instance()->host.wrn_printf("%600d", 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%s%n color space isn't supported\nH.264/AVC: Flush\n" + std::string(510, ' ') + '\n');
}

// Messages of the checks of the profile and level tables end in a line feed already.
TEST_F(HostFunctions, DefaultToLinesOnStandardOutputForTheSettingsCheck) {
    trelVideoSettings settings = small_settings();
    // Two bad settings make four errors: 52 is above the range and also above max_quant, and level
    // 33 is undefined and leaves 0..0 as the range of reference frames.
    settings.level_id = 33;
    settings.min_quant = 52;
    testing::internal::CaptureStdout();
    EXPECT_EQ(trelVideoNew(nullptr, &settings), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "C011:H.264 Validation Error: In 'High' profile, 'min_quant' must be in the range [0, 51].\n"
              "C051:H.264 Validation Error: min_quant must be less or equal than max_quant.\n"
              "C016:H.264 Validation Error: Level 3.3 is undefined.\n"
              "C036:H.264 Validation Error: num_ref_frames must be in range 0..0.\n"
              "C001:H.264 Validation Check: 4 error(s) found.\n");
}

TEST_F(HostFunctions, DefaultToTracesUpToTheLevelOfTheProfile) {
    const ChapterMark marks[] = {{1, 0}, {TREL_CHAPTERS_END, 0}};
    Session session(small_settings(), without_trace_printer);
    // Runs a whole session on the one instance, with a fresh log each time. The instance is older
    // than both profiles, so the level has to be read again after its creation for the later
    // expectations to hold.
    const auto reports_of_a_session = [&] {
        const MessageLog log;
        session.init({{TREL_INIT_CHAPTERS, marks}});
        session.put(small_clip(2));
        session.done();
        return log.lines(Printer::Report);
    };

    EXPECT_THAT(reports_of_a_session(), Not(Contains(StartsWith("H.264/AVC: "))));
    set_profile("Trace=3");
    const std::vector<std::string> reports = reports_of_a_session();
    EXPECT_THAT(reports, IsSupersetOf({"H.264/AVC: Initalizing encoder instance ...",
                                       "H.264/AVC: New chapter started at frame 1."}));
    EXPECT_THAT(reports, Not(Contains(HasSubstr("DTS"))));
    set_profile("Trace=-1");
    EXPECT_THAT(reports_of_a_session(), Contains(HasSubstr("DTS")));

    const MessageLog log;
    // The full text would be "%d", 299 spaces and a digit, 302 characters; 255 of them remain,
    // that is "%d" and 253 spaces. The "%d" passed as an argument stays as it is.
    session.instance()->trace(1, "%s%300d", "%d", 1);
    EXPECT_THAT(log.lines(Printer::Report), ElementsAre("%d" + std::string(253, ' ')));
}

TEST_F(HostFunctions, DisplaySettingsRepairsAllButTheSizeAndNeedsNoDialogLibrary) {
    trelVideoSettings settings = small_settings();
    settings.quant_pI = 99;
    EXPECT_EQ(trelVideoNew(logging_resources, &settings), nullptr);

    set_profile("DisplaySettings=1");
    EXPECT_TRUE(decodes_to_reconstruction(encode(settings, small_clip(1))));
    // The quantiser of 99 was just shown to be repaired under this profile, so this refusal is due
    // to the width.
    settings.def_horizontal_size = 5000;
    EXPECT_EQ(trelVideoNew(logging_resources, &settings), nullptr);
}

// Both messages that name a FOURCC: an unknown frame format and an unknown preview format.
TEST(Messages, NameAFourccByItsCharactersOrInHexadecimal) {
    // The first character is the lowest byte, so 'Y', 'V', '1' and a line feed read 0x0A315659.
    // Space and '~' are the outermost characters still printed as such; a single one outside them
    // turns the whole name into hexadecimal.
    const struct {
        std::uint32_t fourcc;
        std::string name;
    } kCases[] = {
        {TREL_FOURCC('N', 'V', '1', '2'), "NV12"},
        {TREL_FOURCC(' ', '%', 'd', '~'), " %d~"},
        {0x00000001, "0x00000001"},
        {TREL_FOURCC('Y', 'V', '1', '\n'), "0x0A315659"},
        {TREL_FOURCC('Y', 'V', '1', '\x7F'), "0x7F315659"},
        {TREL_FOURCC(0xE9, 'V', '1', '2'), "0x323156E9"},
    };
    for (const auto& [fourcc, name] : kCases) {
        PreviewDescriptor preview{kWidth, kHeight, fourcc, 0, {}, nullptr, 0};
        Session session(small_settings());
        session.previews = false;
        const MessageLog log;
        ASSERT_EQ(session.init(), TREL_OK);
        // The size and stride are zero too, yet the message is about the format. An unknown
        // preview format, by contrast, costs only a warning and the frame is still coded.
        EXPECT_EQ(trelVideoPutFrame(session.instance(), "", 0, 0, 0, fourcc, 0, nullptr), TREL_FAILED);
        EXPECT_EQ(session.put(small_clip(1)[0], {{TREL_FRAME_PREVIEW, &preview}}), TREL_OK);
        EXPECT_EQ(session.done(), TREL_OK);
        EXPECT_THAT(log.lines(Printer::Error), ElementsAre(name + " color space isn't supported"));
        EXPECT_THAT(log.lines(Printer::Warning),
                    ElementsAre("No encoder preview possible for " + name + " colorspace"));
    }
}

}  // namespace
}  // namespace trelvideo::test
