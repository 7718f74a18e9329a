// A 32-bit host may call with a stack that is aligned to four bytes only, and must always find its x87 unit free.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "support/ffmpeg.h"
#include "support/session.h"
#include "support/settings.h"
#include "support/x87_state.h"

namespace trelvideo::test {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// Reports a failure without returning, unlike an ASSERT, so it also serves callbacks that must go
// on to hand back a result.
void expect_free_x87_unit() {
    EXPECT_EQ(x87_tag_word(), kX87RegistersEmpty);
}

// Takes a function and up to eight 32-bit arguments, and calls it four bytes off the 16-byte boundary that Linux
// would promise.
[[gnu::naked]] std::uintptr_t call_misaligned(trelFunction /*function*/, ...) {
    // The arguments start at 12(%ebp), after the saved %ebp, the return address and the function.
    // Pushing from 40 down to 12 puts the first one lowest, as the C calling convention wants.
    // Subtracting 4 and then pushing 32 bytes leaves %esp at 12 modulo 16 before the call. Eight
    // words are copied even when fewer were passed, and the callee ignores the surplus. leave
    // drops them again, and the result in %eax passes through.
    asm(R"(
        pushl %ebp
        movl %esp, %ebp
        andl $-16, %esp
        subl $4, %esp
        .irp offset, 40, 36, 32, 28, 24, 20, 16, 12
        pushl \offset(%ebp)
        .endr
        call *8(%ebp)
        leave
        ret
    )");
}

// Nothing converts the arguments to the parameter types of the exported function, so each must
// already be one 32-bit word of the right kind; a double or a 64-bit integer would shift those
// after it. The result comes back as a plain word and means nothing for a void function.
template <class Function, class... Arguments>
std::uintptr_t call(Function* exported, Arguments... arguments) {
    const std::uintptr_t result = call_misaligned(reinterpret_cast<trelFunction>(exported), arguments...);
    expect_free_x87_unit();
    return result;
}

void checking_printer(const char*, ...) {
    expect_free_x87_unit();
}

// The printer reads no argument, so it serves for traces too.
trelFunction checking_resources(const char* name) {
    expect_free_x87_unit();
    return std::string_view(name).ends_with("_printf") ? reinterpret_cast<trelFunction>(checking_printer) : nullptr;
}

// Look-ahead, weighted prediction, adaptive quantisation, grain, PSNR and rate control mix kernels with doubles.
trelVideoSettings floating_point_settings(int cpu_opt, int interlace_mode) {
    const int rate_mode = interlace_mode == TREL_INTERLACE_FIELDS ? TREL_RATE_CONSTANT : TREL_RATE_VARIABLE;
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, rate_mode, 150000);
    settings.cpu_opt = cpu_opt;
    settings.interlace_mode = interlace_mode;
    // The remainder walks through three consecutive masking types: cpu_opt 3 and interlace mode 1
    // give (3 + 1) % 3 = 1, the type after brightness.
    settings.masking_type = TREL_MASKING_BRIGHTNESS + (cpu_opt + interlace_mode) % 3;
    settings.masking_strength = 60;
    settings.grain_optimization = 1 + cpu_opt % 2;
    settings.fgo_strength = 50;
    settings.denoise_strength_y = settings.denoise_strength_c = 20;
    settings.slice_arg = 1 + cpu_opt % 2;
    return repaired(settings);
}

class ProcessorState : public testing::TestWithParam<std::tuple<int, int>> {
protected:
    // A fade and a cut, each frame in another format, with a packed preview.
    void put_frames(trelVideoInstance* instance) {
        // Seven and four frames here, and one through trelVideoPutFrameV below, make the twelve
        // that run_pass expects.
        Clip clip = make_clip(Content::Fade, kWidth, kHeight, 7);
        for (const Frame& frame : make_clip(Content::Texture, kWidth, kHeight, 4)) clip.push_back(frame);
        const std::array<void*, 1> extensions{&preview_};
        for (std::size_t i = 0; i < clip.size(); ++i) {
            const PackedFrame frame = pack_frame(clip[i], {kInputFourccs[i % kInputFourccs.size()]});
            EXPECT_EQ(call(trelVideoPutFrame, instance, frame.pixels(), frame.stride, kWidth, kHeight, frame.fourcc,
                           TREL_FRAME_PREVIEW, extensions.data()),
                      TREL_OK);
        }

        const PackedFrame frame = pack_frame(clip.back(), {TREL_FOURCC_BGRA});
        const auto release = [](FrameDescriptor*) { expect_free_x87_unit(); };
        FrameDescriptor descriptor{frame.pixels(), frame.stride, kWidth, kHeight, {}, frame.fourcc, {}, release};
        EXPECT_EQ(call(trelVideoPutFrameV, instance, &descriptor, 0, nullptr), TREL_OK);
    }

    void run_pass(trelVideoInstance* instance, std::uint32_t pass) {
        // Only the stream is emptied between passes, so decode sees one pass at a time, while
        // statistics_ keeps what the first pass left for the second.
        stream_.clear();
        stream_.on_call = expect_free_x87_unit;
        // The cast must come before the conversion to void*, which loses the type, so that the
        // address is that of the OutputStream base.
        const std::array<void*, 1> extensions{static_cast<OutputStream*>(&statistics_)};
        ASSERT_EQ(call(trelVideoInit, instance, static_cast<OutputStream*>(&stream_), pass, extensions.data()),
                  TREL_OK);
        put_frames(instance);
        call(trelVideoGetVBVState, instance);
        EXPECT_EQ(call(trelVideoFlush, instance, 0), TREL_OK);
        EXPECT_EQ(call(trelVideoDone, instance, 0), TREL_OK);
        EXPECT_EQ(decode(stream_.bytes).size(), 12);
    }

private:
    CollectingStream stream_;
    MetaDataStream statistics_;
    // Must stay declared before preview_, whose initialiser takes the address of these pixels.
    Bytes preview_pixels_ = Bytes(4 * kWidth * kHeight);
    PreviewDescriptor preview_{kWidth, kHeight, TREL_FOURCC_BGRA, 0, {preview_pixels_.data()}, nullptr, 4 * kWidth};
};

TEST_P(ProcessorState, IsCleanAfterEachExportAndInsideEachCallback) {
    trelVideoSettings settings;
    // These defaults are overwritten at once; the call is here to check the x87 unit after this
    // export too.
    call(trelVideoDefaults, &settings, TREL_PRESET_HIGH, TREL_NTSC);
    settings = std::apply(floating_point_settings, GetParam());
    EXPECT_EQ(call(trelVideoChkSettings, checking_resources, &settings, 0, 0), TREL_CHECK_PASSED);

    Bytes parameter_sets(TREL_PARAMETER_SETS_MAX_SIZE);
    std::uint32_t size = 0;
    EXPECT_EQ(call(trelVideoGetParSets, checking_resources, &settings, parameter_sets.data(), &size), TREL_OK);

    auto* instance = reinterpret_cast<trelVideoInstance*>(call(trelVideoNew, checking_resources, &settings));
    ASSERT_NE(instance, nullptr);
    // Both passes run on one instance, so the second trelVideoInit follows a trelVideoDone without
    // another trelVideoNew.
    run_pass(instance, TREL_INIT_FIRST_PASS);
    run_pass(instance, TREL_INIT_SECOND_PASS);
    call(trelVideoFree, instance);
}

// Range leaves out its end, hence the + 1 that brings in the last level and the last mode.
INSTANTIATE_TEST_SUITE_P(, ProcessorState,
                         testing::Combine(testing::Range(TREL_CPU_AUTOMATIC, TREL_CPU_SSE2_AND_ABOVE + 1),
                                          testing::Range(TREL_INTERLACE_PROGRESSIVE, TREL_INTERLACE_MBAFF + 1)),
                         [](const auto& test) {
                             return "CpuOpt" + std::to_string(std::get<0>(test.param)) + "_InterlaceMode" +
                                    std::to_string(std::get<1>(test.param));
                         });

}  // namespace
}  // namespace trelvideo::test
