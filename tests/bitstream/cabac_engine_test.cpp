#include "bitstream/cabac/cabac_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/frame.h"

namespace trelvideo::test {
namespace {

// The decoding engine of H.264 9.3.3.2, a bit at a time.
class ArithmeticDecoder {
public:
    explicit ArithmeticDecoder(const Bytes& bytes) : bytes_(bytes) {
        for (int i = 0; i < 9; ++i) read_bit();
    }

    bool decision(CabacState& state) {
        const auto index = static_cast<unsigned>(state);
        const bool bin = (index & 1) != choose_upper(RangeLPS[index][(range_ >> 6) & 3]);
        state = cabac_next_state(state, bin);
        renormalise();
        return bin;
    }

    unsigned bypass(int count) {
        unsigned bins = 0;
        while (count-- > 0) {
            read_bit();
            bins = 2 * bins + (offset_ >= range_);
            if (offset_ >= range_) offset_ -= range_;
        }
        return bins;
    }

    bool terminate() {
        const bool bin = choose_upper(2);
        if (!bin) renormalise();
        return bin;
    }

    int bits_read() const { return bits_read_; }

private:
    void read_bit() {
        offset_ = 2 * offset_ + (bytes_.at(bits_read_ / 8) >> (7 - bits_read_ % 8) & 1);
        ++bits_read_;
    }

    bool choose_upper(unsigned upper_range) {
        range_ -= upper_range;
        if (offset_ < range_) return false;
        offset_ -= range_;
        range_ = upper_range;
        return true;
    }

    void renormalise() {
        for (; range_ < 256; range_ *= 2) read_bit();
    }

    const Bytes& bytes_;
    unsigned range_ = 510;
    unsigned offset_ = 0;
    int bits_read_ = 0;
};

// A decision in a context, `count` bypass bins, or a terminating bin 0.
struct Step {
    enum { kDecision, kBypass, kTerminate } kind;
    int context_or_count;
    unsigned bins;
};

// The steps that `bytes` decode to. Coding them again must give those bytes back, so bytes with long runs of zeros
// make the encoder carry through as many stored bytes.
std::vector<Step> steps_behind(const Bytes& bytes, CabacContexts contexts, std::mt19937& random) {
    ArithmeticDecoder decoder(bytes);
    std::vector<Step> steps;
    while (decoder.bits_read() + 32 < static_cast<int>(8 * bytes.size())) {
        const int choice = static_cast<int>(random() % 100);
        if (choice < 90) {
            steps.push_back({Step::kDecision, choice, decoder.decision(contexts[choice])});
        } else if (choice < 99) {
            const int count = static_cast<int>(random() % 18);
            steps.push_back({Step::kBypass, count, decoder.bypass(count)});
        } else if (decoder.terminate()) {
            break;
        } else {
            steps.push_back({Step::kTerminate, 0, 0});
        }
    }
    return steps;
}

Bytes bytes_with_runs(std::mt19937& random) {
    Bytes bytes = {static_cast<std::uint8_t>(random() % 255)};
    while (bytes.size() < 200) {
        bytes.push_back(static_cast<std::uint8_t>(random()));
        if (random() % 8 == 0) bytes.insert(bytes.end(), random() % 20, random() % 2 ? 0x00 : 0xFF);
    }
    return bytes;
}

struct Code {
    Bytes bytes;
    std::vector<int> bits_after_step;
    int bin_count = 0;
};

Code encode(const std::vector<Step>& steps, CabacContexts contexts) {
    Code code = {Bytes(256), {}};
    CabacEngine engine = {.start = code.bytes.data(), .pos = code.bytes.data()};
    for (const Step& step : steps) {
        if (step.kind == Step::kDecision) cabac_put_decision(engine, contexts[step.context_or_count], step.bins);
        if (step.kind == Step::kBypass) cabac_put_bypass(engine, step.context_or_count, step.bins);
        if (step.kind == Step::kTerminate) cabac_put_terminate(engine, false);
        code.bits_after_step.push_back(cabac_bit_count(engine));
    }
    cabac_put_terminate(engine, true);
    cabac_flush_align(engine);
    code.bytes.resize(engine.pos - engine.start);
    code.bin_count = engine.bin_count;
    return code;
}

unsigned decode_step(ArithmeticDecoder& decoder, CabacContexts& contexts, const Step& step) {
    if (step.kind == Step::kDecision) return decoder.decision(contexts[step.context_or_count]);
    return step.kind == Step::kBypass ? decoder.bypass(step.context_or_count) : decoder.terminate();
}

TEST(CabacEngine, ProducesACodeThatDecodesToItsBinsAndEndsInTheStopBit) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        CabacContexts contexts;
        cabac_ctx_init(contexts, SliceType::P, round % 52);
        const std::vector<Step> steps = steps_behind(bytes_with_runs(random), contexts, random);
        const Code code = encode(steps, contexts);

        ArithmeticDecoder decoder(code.bytes);
        int bin_count = 1;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            ASSERT_EQ(decode_step(decoder, contexts, steps[i]), steps[i].bins) << "round " << round << ", step " << i;
            ASSERT_EQ(code.bits_after_step[i], decoder.bits_read() - 9);
            bin_count += steps[i].kind == Step::kBypass ? steps[i].context_or_count : 1;
        }
        ASSERT_TRUE(decoder.terminate());
        EXPECT_EQ(8 * static_cast<int>(code.bytes.size()) - std::countr_zero(code.bytes.back()), decoder.bits_read());
        EXPECT_EQ(code.bin_count, bin_count);
    }
}

}  // namespace
}  // namespace trelvideo::test
