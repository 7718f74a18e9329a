/*
 * Compares pictures sample by sample, either to name the first difference or to measure the error
 * as PSNR. first_difference searches plane by plane, then by macroblock, then by rows within it,
 * and stops at the first hit. Both measures run over the area of their first argument and read the
 * second at the same coordinates, so the second must be at least as large.
 */
#include "support/frame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace trelvideo::test {
namespace {

constexpr std::array kPlaneNames{"Y", "Cb", "Cr"};
// A 4:2:0 macroblock covers 16x16 luma and 8x8 chroma samples, so its coordinates agree across the
// planes.
constexpr std::array kMbSizes{16, 8, 8};

struct Position {
    int x;
    int y;
};

std::optional<Position> difference_in_block(const Plane& expected, const Plane& actual, Position corner, int size) {
    // Blocks are clipped at the edges: with a height of 18, the second macroblock row has only 2
    // sample rows.
    for (int y = corner.y; y < std::min(corner.y + size, expected.height); ++y) {
        for (int x = corner.x; x < std::min(corner.x + size, expected.width); ++x) {
            if (expected.at(x, y) != actual.at(x, y)) return Position{x, y};
        }
    }
    return std::nullopt;
}

// Goes macroblock by macroblock, because the first wrong one in coding order is usually the cause of the others.
std::optional<Position> difference_in_plane(const Plane& expected, const Plane& actual, int mb_size) {
    // Equality includes the dimensions, so a larger `actual` still goes through the search, which
    // may find nothing.
    if (expected == actual) return std::nullopt;
    for (int y = 0; y < expected.height; y += mb_size) {
        for (int x = 0; x < expected.width; x += mb_size) {
            if (const auto found = difference_in_block(expected, actual, {x, y}, mb_size)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string first_difference(const Frame& expected, const Frame& actual) {
    std::ostringstream text;
    if (actual.width() < expected.width() || actual.height() < expected.height()) {
        text << "size " << actual.width() << 'x' << actual.height() << " in place of " << expected.width() << 'x'
             << expected.height();
        return text.str();
    }
    for (std::size_t plane = 0; plane < expected.planes.size(); ++plane) {
        const int mb_size = kMbSizes[plane];
        const auto found = difference_in_plane(expected.planes[plane], actual.planes[plane], mb_size);
        if (!found) continue;
        const auto [x, y] = *found;
        // A luma difference at (35, 18) is reported as macroblock (2, 1), sample (3, 2). The
        // samples go through int to print as numbers, not characters.
        text << "plane " << kPlaneNames[plane] << ", macroblock (" << x / mb_size << ", " << y / mb_size
             << "), sample (" << x % mb_size << ", " << y % mb_size << "): " << int{actual.planes[plane].at(x, y)}
             << " in place of " << int{expected.planes[plane].at(x, y)};
        break;
    }
    return text.str();
}

double psnr(const Plane& original, const Plane& copy) {
    std::int64_t squared_error = 0;
    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < original.width; ++x) {
            const int error = original.at(x, y) - copy.at(x, y);
            squared_error += error * error;
        }
    }
    // Equal planes would otherwise divide by zero.
    if (squared_error == 0) return 100;
    // The product starts as a double, so width times height cannot overflow an int. An error of 1
    // in every sample gives about 48.13 dB.
    return 10 * std::log10(255.0 * 255.0 * original.width * original.height / static_cast<double>(squared_error));
}

}  // namespace trelvideo::test
