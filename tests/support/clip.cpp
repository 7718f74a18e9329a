/*
 * Computes test pictures sample by sample from integer hashes, so equal arguments give equal
 * frames. make_frame chooses the scene's seed and visits each sample; sample turns its place into
 * scene coordinates and a time, and passes them to the function for the content. No state is kept
 * between frames: motion comes only from the time in each Point.
 */
#include "support/clip.h"

#include <algorithm>
#include <array>

namespace trelvideo::test {
namespace {

constexpr int kGrey = 128;
constexpr int kBlack = 16;
constexpr int kQuarters = 4;  // positions count quarters of a luma sample

// Where and when a sample is taken.
struct Point {
    int x;
    int y;
    int time;  // field periods
    int plane;
};

struct Scene {
    int width;  // in quarters
    int height;
    std::uint32_t seed;
};

// A rectangle that crosses the scene and comes back from the other side. Speeds are quarters a field period.
struct Mover {
    int speed_x;
    int speed_y;
    int size_divisor;
};

constexpr std::array<Mover, 3> kMovers{{{7, 1, 3}, {-11, 4, 4}, {2, -5, 6}}};

// Unsigned arithmetic wraps, so negative coordinates and large products are well defined. The top
// eight bits are returned, 0 to 255.
int random_byte(int x, int y, std::uint32_t seed) {
    std::uint32_t mixed = static_cast<std::uint32_t>(x) * 0x9E3779B1u + static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    mixed += seed * 0xC2B2AE3Du;
    mixed = (mixed ^ mixed >> 15) * 0x2C1B3C6Du;
    mixed = (mixed ^ mixed >> 12) * 0x297A2D39u;
    return static_cast<int>(mixed >> 24);
}

// Random values of -128 to 127 on a grid of 2^shift quarters, interpolated in between.
int smooth_noise(int x, int y, int shift, std::uint32_t seed) {
    const int cell = 1 << shift;
    // Masks and right shifts round towards minus infinity, so the grid runs on evenly through
    // negative coordinates. With shift 4 and x = 20, right is 4, and grid columns 1 and 2 weigh 12
    // and 4. The four corner weights add up to cell * cell, which the final shift divides out.
    const int right = x & (cell - 1);
    const int down = y & (cell - 1);
    const auto along_row = [&](int row) {
        return random_byte(x >> shift, row, seed) * (cell - right) + random_byte((x >> shift) + 1, row, seed) * right;
    };
    return ((along_row(y >> shift) * (cell - down) + along_row((y >> shift) + 1) * down) >> 2 * shift) - kGrey;
}

// An endless surface with broad shapes and some detail.
int surface(int x, int y, int plane, std::uint32_t seed) {
    if (plane > 0) return kGrey + smooth_noise(x, y, 6, seed + 100 * plane) / 3;
    // Luma stays within 128 - 64 - 32 = 32 and 128 + 63 + 31 = 222.
    return kGrey + smooth_noise(x, y, 7, seed) / 2 + smooth_noise(x, y, 4, seed + 50) / 4;
}

int wrapped(int value, int period) {
    // A remainder takes the sign of the value, hence the second step: -3 with period 10 gives -3,
    // then 7.
    return (value % period + period) % period;
}

int movers_before(int background, const Scene& scene, const Point& point) {
    std::uint32_t seed = scene.seed;
    for (const Mover& mover : kMovers) {
        ++seed;
        const int width = scene.width / mover.size_divisor;
        const int height = scene.height / mover.size_divisor;
        const int start_x = random_byte(1, 0, seed) * (scene.width - width) / 256;
        const int start_y = random_byte(0, 1, seed) * (scene.height - height) / 256;
        // The period exceeds the scene by the mover's own size, so a mover leaves the picture
        // fully before it returns. The first match in kMovers hides the later ones. Its pattern is
        // taken at these relative coordinates and so travels with it.
        const int x = wrapped(point.x - start_x - mover.speed_x * point.time, scene.width + width);
        const int y = wrapped(point.y - start_y - mover.speed_y * point.time, scene.height + height);
        if (x < width && y < height) return surface(2 * x, 2 * y, point.plane, seed);
    }
    return background;
}

int motion(const Scene& scene, const Point& point) {
    const int background = surface(point.x + 5 * point.time / 2, point.y + point.time / 2, point.plane, scene.seed);
    return movers_before(background, scene, point);
}

// Patches of 24 samples, so that their borders cross the macroblocks.
int texture(const Scene& scene, const Point& point) {
    constexpr int kPatch = 24 * kQuarters;
    const int x = point.x + 2 * point.time;
    const int y = point.y + point.time;
    const int base = surface(x, y, point.plane, scene.seed);
    switch (random_byte(x / kPatch, y / kPatch, scene.seed) % 5) {
        case 0: return base + smooth_noise(x, y, 2, scene.seed + point.plane) / 3;
        case 1: return base + (x / 12 % 2 == 0 ? 24 : -24);
        case 2: return base + ((x + y) / 20 % 2 == 0 ? 24 : -24);
        case 3: return base + ((x - 2 * y) >> 4 & 1) * 24;
        default: return kGrey + smooth_noise(x, y, 8, scene.seed + point.plane) / 2;
    }
}

// Down to a quarter of the contrast, so that the last frames still have something to predict.
int faded(int value, int plane, int index, int count) {
    const int black = plane == 0 ? kBlack : kGrey;
    // Frame 0 keeps full contrast. For the last of 10 frames the factor is 13/40, so luma 216
    // becomes 16 + 200 * 13 / 40 = 81.
    return black + (value - black) * (4 * count - 3 * index) / (4 * count);
}

int interlace(const Scene& scene, Point point, int row) {
    // Odd rows are taken one field period after even ones, and the factor triples the movers'
    // speeds: in frame 1, time 2 becomes 6 for even rows and 9 for odd. The background ignores
    // time.
    point.time = 3 * (point.time + row % 2);
    return movers_before(surface(point.x, point.y, point.plane, scene.seed), scene, point);
}

int full_swing(const Scene& scene, const Point& point) {
    const int column = (point.x + 3 * point.time) / (5 * kQuarters);
    const int row = (point.y + point.time) / (3 * kQuarters);
    return random_byte(column, row, scene.seed + point.plane) < kGrey ? 0 : 255;
}

struct FrameRecipe {
    Content content;
    Scene scene;
    int index;
    int count;
};

int sample(const FrameRecipe& recipe, int plane, int column, int row) {
    // Chroma samples lie two luma samples apart, so all planes show the same scene position.
    const int step = plane == 0 ? kQuarters : 2 * kQuarters;
    const Point point{column * step, row * step, 2 * recipe.index, plane};
    const Scene& scene = recipe.scene;
    switch (recipe.content) {
        case Content::Motion:
        case Content::Cut: return motion(scene, point);
        case Content::Texture: return texture(scene, point);
        case Content::Fade: return faded(motion(scene, point), plane, recipe.index, recipe.count);
        case Content::Interlace: return interlace(scene, point, row);
        // Planes are numbered 0 to 2, so the factor 3 gives each frame and plane of a clip its own
        // seed.
        case Content::Noise: return random_byte(column, row, scene.seed + 3 * recipe.index + plane);
        case Content::FullSwing: return full_swing(scene, point);
        case Content::Flat: break;
    }
    return kGrey / 2 + random_byte(plane, 0, scene.seed) / 2;
}

}  // namespace

Frame make_frame(Content content, int width, int height, int index, int count, std::uint32_t seed) {
    const bool after_cut = content == Content::Cut && index >= count / 2;
    // The scene after a cut is 500 seeds away, while surfaces and movers add at most 203, so the
    // two share no seed. A Cut clip of one frame shows only the second scene, as count / 2 is 0.
    const Scene scene{width * kQuarters, height * kQuarters, seed * 1000 + (after_cut ? 500 : 0)};
    const FrameRecipe recipe{content, scene, index, count};

    Frame frame(width, height);
    for (int number = 0; number < 3; ++number) {
        Plane& plane = frame.planes[number];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                // Some patterns overshoot: texture can reach 32 - 42 = -10, which a bare cast
                // would turn into 246.
                plane.at(x, y) = static_cast<std::uint8_t>(std::clamp(sample(recipe, number, x, y), 0, 255));
            }
        }
    }
    return frame;
}

Clip make_clip(Content content, int width, int height, int count, std::uint32_t seed) {
    Clip clip;
    for (int index = 0; index < count; ++index) clip.push_back(make_frame(content, width, height, index, count, seed));
    return clip;
}

}  // namespace trelvideo::test
