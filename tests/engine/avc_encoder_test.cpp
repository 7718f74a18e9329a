/*
 * Drives an engine through its IAVCEncoder interface as a host would. The fixture creates the
 * engine and loads its default settings and size. Tests then exchange settings, open a session
 * with init, which names the recorder as receiver, put frames, and flush before they read the
 * recorder. Return codes show which calls are accepted with and without a session. The monochrome
 * test uses EngineHost instead, whose session is open from construction on.
 */
#include "engine/avc_encoder.h"

#include <gmock/gmock.h>

#include "engine/engine_host.h"
#include "platform/file.h"
#include "support/temporary_directory.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;

class Engine : public testing::Test {
protected:
    Engine() { EXPECT_EQ(engine->get_default_settings(&settings, &size), kOk); }

    // Declared before the engine and so destroyed after it, because init hands the engine a
    // pointer to the recorder.
    Recorder recorder;
    std::unique_ptr<IAVCEncoder> engine = create_engine();
    EncoderSettings settings;
    PictureSize size;
    FileSettings files;
    TemporaryDirectory directory;
};

TEST_F(Engine, CarriesAConfigurationFromStringsThroughAFileIntoItsSession) {
    const char* const words[] = {"Width",         "=", "48", "Height", "=", "32", "BFramesCount", "=", "9",
                                 "PrintProgress", "=", "2",  nullptr};
    const std::string name = (directory.path() / "settings").string();
    ASSERT_EQ(engine->parse_settings_strings(words, &settings, &size, &files), kOk);
    ASSERT_EQ(engine->save_settings_file(name.c_str(), &settings, &size, &files), kOk);

    EncoderSettings loaded;
    PictureSize loaded_size;
    ASSERT_EQ(engine->load_settings_file(name.c_str(), &loaded, &loaded_size, &files), kOk);
    // Neither the parser nor the settings file corrects values, so 9 B pictures survive up to
    // set_settings, which lowers the caller's own copy to 3.
    EXPECT_EQ(loaded.BFramesCount, 9);
    ASSERT_EQ(engine->set_settings(&loaded, &loaded_size), kOk);
    EXPECT_EQ(loaded.BFramesCount, 3);
    ASSERT_EQ(engine->get_settings(&settings, &size), kOk);
    EXPECT_TRUE(settings == loaded);
    EXPECT_THAT(size, testing::FieldsAre(48, 32, 0));

    ASSERT_EQ(engine->init(&recorder, 0), kOk);
    // The handle is a temporary, released at the end of this statement and so before the report is
    // read back. No frame has been put, hence the zeros in the last row.
    ASSERT_EQ(engine->write_statistics_report(open_file((directory.path() / "report").c_str(), "w").get()), kOk);
    EXPECT_THAT(directory.read("report"), testing::EndsWith("PSNR\n    0   0.0     0.00 25.000\n"));
}

TEST_F(Engine, KeepsItsSettingsWhenOthersCannotBeMadeLegalOrASessionIsOpen) {
    settings.Level = 10;
    EXPECT_EQ(engine->check_settings(&settings, &size), kCannotFitLevel);
    EXPECT_EQ(engine->set_settings(&settings, &size), kFailed);

    // These differ from the defaults in profile and level, so the last two expectations would
    // notice if a refused call had let any settings through.
    settings = engine_settings();
    ASSERT_EQ(engine->init(&recorder, 0), kOk);
    EXPECT_EQ(engine->check_settings(&settings, &size), kOk);
    EXPECT_EQ(engine->set_settings(&settings, &size), kFailed);
    EXPECT_EQ(engine->init(&recorder, 0), kFailed);

    ASSERT_EQ(engine->get_settings(&settings, &size), kOk);
    EXPECT_EQ(settings.Profile, kProfileMain);
    EXPECT_EQ(settings.Level, kLevelAutomatic);
}

TEST_F(Engine, RefusesMissingPointersAndCodingWithoutASession) {
    const FrameSubmission frame;
    std::uint32_t bytes = 0;
    // No session is open, so put_frame with a null frame shows that the pointer is checked before
    // the session; with a real frame the same call gives kFailed.
    EXPECT_THAT(
        (std::array{engine->load_settings_file("name", nullptr, &size, &files),
                    engine->parse_settings_strings(nullptr, &settings, nullptr, &files),
                    engine->save_settings_file("name", &settings, &size, nullptr),
                    engine->get_default_settings(nullptr, &size), engine->get_settings(&settings, nullptr),
                    engine->check_settings(nullptr, &size), engine->init(nullptr, 0), engine->put_frame(nullptr),
                    engine->get_parameter_sets(nullptr, &bytes), engine->get_statistics(nullptr)}),
        testing::Each(kMissingPointer));
    EXPECT_THAT((std::array{engine->set_settings(nullptr, &size), engine->put_frame(&frame), engine->flush(),
                            engine->end_of_stream()}),
                testing::Each(kFailed));
    EXPECT_EQ(engine->write_statistics_report(nullptr), 1);
}

TEST_F(Engine, CodesWithItsDefaultsWhenItIsGivenNoSettings) {
    ASSERT_EQ(engine->init(&recorder, 0), kOk);
    for (const Frame& frame : make_clip(Content::Texture, size.Width, size.Height, 2)) {
        const PackedFrame packed = pack_frame(frame);
        const FrameSubmission submission = submission_of(packed);
        ASSERT_EQ(engine->put_frame(&submission), kOk);
    }
    ASSERT_EQ(engine->flush(), kOk);
    expect_decoded_exactly({recorder.result()});
}

TEST(MonochromeEngine, TakesTheLumaOfFormatsThatHaveOneAndRefusesTheOthers) {
    const Clip clip = make_clip(Content::Motion, 32, 32, 1);
    const EngineChanges monochrome = {{&S::ChromaFormat, kMonochrome}};
    EngineHost host(engine_settings(monochrome), 32, 32);
    const auto put = [&](std::uint32_t fourcc, ColourSourceCode source) {
        const PackedFrame packed = pack_frame(clip[0], {fourcc});
        FrameSubmission submission = submission_of(packed);
        submission.colour_source = source;
        return host.engine->put_frame(&submission);
    };
    EXPECT_EQ(put(TREL_FOURCC_BGRA, ColourSourceCode::Bgra), kFailed);
    EXPECT_EQ(put(TREL_FOURCC_UYVY, ColourSourceCode::Uyvy), kOk);
    // Encoding an empty clip only flushes. The stream equals that of the same picture given as
    // I420, so the refused BGRA frame left nothing behind and the chroma of UYVY had no influence.
    EXPECT_EQ(host.encode({}).stream, encode_with_engine(monochrome, clip).stream);
}

}  // namespace
}  // namespace trelvideo::test
