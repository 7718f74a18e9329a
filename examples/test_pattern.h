/*
 * Computes every sample of a frame from its position and a frame counter, so no picture data is
 * stored. read() renders the frame for the current counter and then advances it, and rewind() only
 * sets it back to zero, so a second pass gives identical frames.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "y4m.h"

// Four seconds of a ball that bounces over a scrolling chequerboard, for when there is no input at hand.
class TestPattern : public VideoSource {
public:
    TestPattern() {
        format.width = 640;
        format.height = 360;
    }

    bool read(std::vector<std::uint8_t>& frame) override {
        if (index_ == kFrames) return false;
        frame.clear();
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma keeps every second column and row, but sample() still gets luma coordinates,
            // so the ball lines up in all three planes.
            const int step = plane == 0 ? 1 : 2;
            for (int y = 0; y < format.height; y += step) {
                for (int x = 0; x < format.width; x += step) {
                    frame.push_back(static_cast<std::uint8_t>(sample(plane, x, y)));
                }
            }
        }
        ++index_;
        return true;
    }

    bool rewind() override {
        index_ = 0;
        return true;
    }

private:
    static constexpr int kFrames = 100;
    static constexpr int kRadius = 50;
    static constexpr int kSquare = 40;

    // The ball's centre along a side of that length.
    int bounce(int speed, int length) const {
        const int room = length - 2 * kRadius;
        // A triangle wave: for speed 9 and length 640 the room is 540, so the centre starts at
        // 590, reaches 50 at frame 60 and turns back. The length must exceed the ball's diameter,
        // or the remainder divides by zero or less.
        return kRadius + std::abs(speed * index_ % (2 * room) - room);
    }

    int sample(int plane, int x, int y) const {
        const int dx = x - bounce(9, format.width);
        const int dy = y - bounce(7, format.height);
        const int distance_squared = dx * dx + dy * dy;
        const bool on_ball = distance_squared < kRadius * kRadius;
        if (plane == 1) return on_ball ? 80 : 96 + 64 * x / format.width;
        if (plane == 2) return on_ball ? 190 : 96 + 64 * y / format.height;
        if (on_ball) return 200 - distance_squared / 25;
        return ((x + 2 * index_) / kSquare + (y + index_) / kSquare) % 2 == 0 ? 80 : 150;
    }

    int index_ = 0;
};
