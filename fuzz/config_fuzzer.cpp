// Any configuration text: it is loaded, saved and loaded again, then corrected, and coded with if the engine accepts
// it. A file reaches settings that the exports cannot, such as monochrome or a stream without start codes.

#include <algorithm>
#include <array>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/avc_encoder.h"
#include "engine/params/config_keys.h"
#include "input.h"
#include "require.h"
#include "support/clip.h"
#include "support/packing.h"
#include "support/temporary_directory.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace trelvideo::fuzz {
namespace {

constexpr int kFrames = 6;
constexpr int kMaxArea = 80 * 80;  // of a picture that is coded

// Small, unless the text says otherwise.
struct Configuration {
    Configuration() { settings.Buffering = 0; }

    EncoderSettings settings;
    PictureSize size = {.Width = 32, .Height = 48};
    FileSettings files;

    bool operator==(const Configuration&) const = default;
};

int load(IAVCEncoder& engine, const char* file_name, Configuration& loaded) {
    return engine.load_settings_file(file_name, &loaded.settings, &loaded.size, &loaded.files);
}

void parse_as_strings(IAVCEncoder& engine, const std::string& text) {
    std::istringstream stream(text);
    const std::vector<std::string> words(std::istream_iterator<std::string>(stream), {});
    std::vector<const char*> strings(words.size() + 1);
    std::ranges::transform(words, strings.begin(), [](const std::string& word) { return word.c_str(); });
    Configuration parsed;
    engine.parse_settings_strings(strings.data(), &parsed.settings, &parsed.size, &parsed.files);
}

void check_round_trip(IAVCEncoder& engine, const Configuration& loaded) {
    const int saved = engine.save_settings_file("saved.cfg", &loaded.settings, &loaded.size, &loaded.files);
    require(saved == kOk, "what was loaded can be saved");
    Configuration reloaded;
    require(load(engine, "saved.cfg", reloaded) == kOk && reloaded == loaded, "a saved file loads as it was");
}

// Looks at the last byte of all that it is given, so that the address sanitizer checks the sizes.
class Sink final : public IVideoCallback {
public:
    int output_picture(const CodedPictureRecord& record) override {
        last_byte_ = record.data.back();
        return kDelivered;
    }

    void preview_picture(const PreviewRecord& record) override {
        const int row = record.height - 1;
        const int column = record.width - 1;
        last_byte_ = record.luma[row * record.stride + column];
        for (const std::uint8_t* plane : record.chroma) last_byte_ = plane[row / 2 * (record.stride / 2) + column / 2];
    }

    void coding_failed() override {}

private:
    volatile std::uint8_t last_byte_ = 0;
};

// A frame may be too small to convert.
bool put_frame(IAVCEncoder& engine, const PictureSize& size, test::Content content, int index) {
    const test::PackedFrame frame =
        test::pack_frame(test::make_frame(content, size.Width, size.Height, index, kFrames));
    FrameSubmission submission;
    submission.pixels = frame.pixels();
    submission.width = frame.width;
    submission.height = frame.height;
    submission.stride = frame.stride;
    submission.colour_source = ColourSourceCode::I420;
    return engine.put_frame(&submission) == kOk;
}

// "ColorSpace" means nothing to the engine, so here it chooses the clip.
void code_clip(IAVCEncoder& engine, const PictureSize& size) {
    constexpr std::array kContents = {test::Content::Cut,       test::Content::Noise,     test::Content::Fade,
                                      test::Content::Interlace, test::Content::FullSwing, test::Content::Flat};
    const test::Content content = kContents[static_cast<unsigned>(size.ColorSpace) % kContents.size()];
    Sink sink;
    require(engine.init(&sink, 0) == kOk, "accepted settings open a session");
    int accepted = 0;
    for (int index = 0; index < kFrames; ++index) accepted += put_frame(engine, size, content, index);
    require(engine.flush() == kOk && engine.end_of_stream() == kOk, "accepted settings can be coded with");

    EncoderStatistics statistics;
    engine.get_statistics(&statistics);
    require(static_cast<int>(statistics.frames_coded) == accepted, "every accepted frame is coded");
    engine.done();
}

void code_if_accepted(IAVCEncoder& engine, Configuration configuration) {
    if (engine.set_settings(&configuration.settings, &configuration.size) != kOk) return;
    std::vector<std::uint8_t> parameter_sets(TREL_PARAMETER_SETS_MAX_SIZE);
    std::uint32_t length = 0;
    require(engine.get_parameter_sets(parameter_sets.data(), &length) == kOk, "accepted settings have parameter sets");
    if (configuration.size.Width * configuration.size.Height <= kMaxArea) code_clip(engine, configuration.size);
}

void fuzz_configuration(const std::string& text) {
    const test::WorkingDirectory directory;
    const std::unique_ptr<IAVCEncoder> engine = create_engine();
    parse_as_strings(*engine, text);

    // The pairs before a faulty one stay applied, so the result does not matter.
    directory.write("given.cfg", text);
    Configuration configuration;
    load(*engine, "given.cfg", configuration);
    check_round_trip(*engine, configuration);

    // The text must not choose where the engine writes.
    if (!configuration.settings.StatFile.empty()) configuration.settings.StatFile = "statistics";
    if (configuration.settings.Pass >= kSecondPass) {
        Configuration first_pass = configuration;
        first_pass.settings.Pass = kAnalysisPass;
        code_if_accepted(*engine, first_pass);
    }
    code_if_accepted(*engine, configuration);
}

std::string any_pair(unsigned seed) {
    std::array<std::uint8_t, 8> choices;
    std::ranges::generate(choices, std::mt19937(seed));
    Input input(choices.data(), choices.size());
    const std::string key = input.one_of(kConfigKeys).name;
    return key + " = " + std::to_string(input.number()) + '\n';
}

}  // namespace
}  // namespace trelvideo::fuzz

// Most changes put a well-formed pair in front of the text; the others are libFuzzer's own.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
    const std::string pair = trelvideo::fuzz::any_pair(seed);
    if (seed % 3 == 0 || size + pair.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::copy_backward(data, data + size, data + size + pair.size());
    std::ranges::copy(pair, data);
    return size + pair.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trelvideo::fuzz::fuzz_configuration({data, data + size});
    return 0;
}
