#pragma once

#include <string>

#include "support/dice.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

// Settings for a small picture with every field that reaches the engine drawn at random, repaired, and drawn again
// until trelVideoNew accepts them.
trelVideoSettings random_settings(Dice& dice);

// "name=value" for each field that random_settings draws.
std::string describe(const trelVideoSettings& settings);

}  // namespace trelvideo::test
