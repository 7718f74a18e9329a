/*
 * Overlays field and value pairs on a copy of the settings, in list order, so the later of two
 * changes to one field wins.
 */
#pragma once

#include <vector>

#include "core/encoder_settings.h"

namespace trelvideo::test {

struct EngineChange {
    int EncoderSettings::*field;
    int value;
};
using EngineChanges = std::vector<EngineChange>;

inline EncoderSettings changed(EncoderSettings settings, const EngineChanges& changes) {
    for (const EngineChange& change : changes) settings.*change.field = change.value;
    return settings;
}

}  // namespace trelvideo::test
