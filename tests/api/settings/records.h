/*
 * Builds and compares settings records for tests: preset_record makes a base, changed returns an
 * edited copy, and differences lists the words that do not match, so an empty result means equal
 * records.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/settings/presets.h"

namespace trelvideo::test {

// A value for one field: an integer, or with a null `field` the frame rate.
struct ApiChange {
    std::int32_t trelVideoSettings::*field;
    double value;
};
using ApiChanges = std::vector<ApiChange>;

inline constexpr std::int32_t trelVideoSettings::*kFrameRate = nullptr;

inline trelVideoSettings changed(trelVideoSettings settings, const ApiChanges& changes) {
    for (const ApiChange& change : changes) {
        if (change.field == kFrameRate) {
            settings.frame_rate = change.value;
        } else {
            // The cast drops a fraction, and the value must fit 32 bits; whole numbers in that
            // range pass through double exactly.
            settings.*change.field = static_cast<std::int32_t>(change.value);
        }
    }
    return settings;
}

inline trelVideoSettings preset_record(int video_type, bool pal = true) {
    trelVideoSettings settings;
    // Fields that apply_preset leaves alone then hold the same bits in both records, so that
    // differences does not compare indeterminate bytes.
    std::memset(&settings, 0xFF, sizeof settings);
    apply_preset(settings, video_type, pal);
    return settings;
}

// The byte offsets of the words in which two records differ.
inline std::vector<std::size_t> differences(const trelVideoSettings& first, const trelVideoSettings& second) {
    constexpr std::size_t kWord = sizeof(std::int32_t);
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < sizeof first; offset += kWord) {
        if (std::memcmp(reinterpret_cast<const char*>(&first) + offset, reinterpret_cast<const char*>(&second) + offset,
                        kWord) != 0)
            offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace trelvideo::test
