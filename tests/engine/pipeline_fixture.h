#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/gop/gop_queue.h"

namespace trelvideo {

using SettingsChange = std::function<void(EncoderSettings&)>;

// The parameters that follow from the engine's defaults after `change` and the correction.
EncoderParams params_with(const SettingsChange& change, int width = 64, int height = 64);

// The luma sample at (x, y).
using Painter = std::function<int(int x, int y)>;

Painter flat_luma(int value);

// Samples from 64 to 191 that depend on nothing but the position and the seed.
Painter noise_luma(unsigned seed);

// An I420 frame with flat chroma.
class PaintedFrame {
public:
    PaintedFrame(int width, int height, const Painter& painter, int chroma = 128);

    FrameSubmission submission() const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// The engine up to the pictures that it would code.
struct QueueFixture {
    explicit QueueFixture(const EncoderParams& stream_params);

    // Puts a frame, and takes every picture that this sets free.
    void put(const FrameSubmission& submission);
    void put(const Painter& painter, int chroma = 128);
    void put_flat_frames(int count);
    void flush();

    const EncoderParams params;
    CodingContext context;
    RateControlFacade rate_control;
    GopQueue queue;

    std::function<void(CodingPicture&)> code = [](CodingPicture&) {};
    std::vector<CodingPicture> pictures;  // in coding order; their inputs have gone back to the pool

private:
    void take_pictures();
};

}  // namespace trelvideo
