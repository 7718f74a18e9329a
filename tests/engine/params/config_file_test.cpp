/*
 * Checks reading and writing of the encoder's configuration text, from a file and from a list of
 * strings. The fixture owns a temporary directory and the three records that loading fills, and
 * its helpers write the text there and load it back. Loading changes only what the text names, so
 * tests reset a record or plant an earlier value when they need to see what was overwritten.
 */
#include "engine/params/config_file.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "engine/params/changes.h"
#include "engine/result.h"
#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;

class ConfigFile : public testing::Test {
protected:
    int load() { return config_load_file(path.c_str(), settings, size, files); }
    int save() { return config_save_file(path.c_str(), settings, size, files); }

    int load_text(const std::string& text) {
        directory.write("encoder.cfg", text);
        return load();
    }

    int load_strings(std::vector<const char*> strings) {
        // The parser takes no count and needs a null pointer to mark the end of the list.
        strings.push_back(nullptr);
        return config_load_strings(strings.data(), settings, size, files);
    }

    const TemporaryDirectory directory;
    const std::string path = (directory.path() / "encoder.cfg").string();
    EncoderSettings settings;
    PictureSize size;
    FileSettings files;
};

TEST_F(ConfigFile, ReadsPairsAmongCommentsAndOtherWords) {
    const struct {
        // The markers #, ;, | and > each hide the rest of their line. A number is read as far as
        // its digits go, so +30x gives 30, and one too large stops at 2147483647. A name needs its
        // "=" and a number, and on failure the pairs before the bad one stay applied.
        const char* text;
        EngineChanges expected;
        int result = kOk;
    } cases[] = {
        {"", {}},
        {"profile=66", {}},
        {"PROFILE = 66,\tlevel = +30x\r\nCbOffset = -3", {{&S::Profile, 66}, {&S::Level, 30}, {&S::CbOffset, -3}}},
        {"# QuantI = 1\nLevel = 30; QuantP = 1\n| QuantB = 1\n> Pass = 1", {{&S::Level, 30}}},
        {"Unknown = 5 words QuantI = 7", {{&S::QuantI, 7}}},
        {"CpbSize = 99999999999999999999", {{&S::CpbSize, 2147483647}}},
        {"QuantI = 7 Level", {{&S::QuantI, 7}}},
        {"QuantI = 7 QuantP = x QuantB = 9", {{&S::QuantI, 7}}, kFailed},
        {"QuantI 7", {}, kFailed},
        {"QuantI =", {}, kFailed},
    };
    for (const auto& test : cases) {
        settings = {};
        EXPECT_EQ(load_text(test.text), test.result) << test.text;
        EXPECT_EQ(settings, changed({}, test.expected)) << test.text;
    }
}

TEST_F(ConfigFile, ReadsTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"StatFile = a b", "a"},         {"StatFile = \"C:\\stats 1, 2.log\" b", "C:\\stats 1, 2.log"},
        {"StatFile = \"a b#c\"", "a b"}, {"StatFile = a\"b\"", "a"},
        {"StatFile = \"\" b", ""},       {"StatFile =", ""},
        {"StatFile =\nPass = 0", ""},    {"StatFile = " + std::string(2000, 'x'), std::string(1023, 'x')},
    };
    for (const auto& [text, expected] : cases) {
        // With a value already in place, an empty text has to replace it and not merely leave it
        // alone.
        settings.StatFile = "earlier";
        EXPECT_EQ(load_text(text), kOk) << text;
        EXPECT_EQ(settings.StatFile, expected) << text;
    }
}

TEST_F(ConfigFile, TakesAnyNumberOfWordsUpToTheSizeLimit) {
    std::string text;
    while (text.size() < 59990) text += "a ";
    // The loop ends at exactly 59990 characters, so this brings the text to the limit of 60000.
    // One more digit fails, and the width staying at 352 shows that nothing of an oversized text
    // is applied.
    text += "Width = 16";
    EXPECT_EQ(load_text(text + "0"), kFailed);
    EXPECT_EQ(size.Width, 352);
    EXPECT_EQ(load_text(text), kOk);
    EXPECT_EQ(size.Width, 16);
}

TEST_F(ConfigFile, ReadsStringsAsWords) {
    EXPECT_EQ(load_strings({"height", "=", "64", "SourceFileName", "=", "a #1.yuv"}), kOk);
    EXPECT_EQ(size.Height, 64);
    EXPECT_EQ(files.SourceFileName, "a #1.yuv");
    EXPECT_EQ(load_strings({"Level"}), kFailed);
    EXPECT_EQ(load_strings({"Level", "="}), kFailed);
    EXPECT_EQ(config_load_strings(nullptr, settings, size, files), kFailed);
}

TEST_F(ConfigFile, LoadsWhatItSaved) {
    const S saved_settings = [] {
        S record = changed({}, {{&S::Pass, 2}, {&S::BetaOffset, -4}, {&S::PrintProgress, 1}});
        // A text that is also the name of a setting must come back as a value and not start a new
        // pair.
        record.OffsetsMatrixFile = "Level";
        return record;
    }();
    const PictureSize saved_size = {64, 48, 3};
    const FileSettings saved_files = {"", "my clip, cut.264", "", "", "", 12, 34};
    ASSERT_EQ(config_save_file(path.c_str(), saved_settings, saved_size, saved_files), kOk);

    const std::string text = directory.read("encoder.cfg");
    const std::string rule = std::string(79, '#') + "\n";
    EXPECT_THAT(text, testing::StartsWith(rule + "# Encoder settings and input data\n" + rule +
                                          "SourceFileName              = \n"));
    // Three heading lines and 115 after them, so a setting that gains or loses a line of its own
    // changes this number.
    EXPECT_EQ(std::ranges::count(text, '\n'), 3 + 115);

    files.SourceFileName = settings.StatFile = "earlier";
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(settings, saved_settings);
    EXPECT_EQ(size, saved_size);
    EXPECT_EQ(files, saved_files);
}

TEST_F(ConfigFile, ReportsWhatItCouldNotSaveOrOpen) {
    EXPECT_EQ(config_save_file("", settings, size, files), kFailed);
    // On Linux this device opens normally but refuses all data for lack of space, so the error
    // appears only when writing or closing.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(config_save_file("/dev/full", settings, size, files), kFailed);
    }
    // A # cuts off even a quoted text on loading, so this name could not be read back. The failed
    // load afterwards shows that the refused save left no file behind.
    settings.StatFile = "take #2.log";
    EXPECT_EQ(save(), kFailed);
    EXPECT_EQ(load(), kFailed);
}

}  // namespace
}  // namespace trelvideo::test
