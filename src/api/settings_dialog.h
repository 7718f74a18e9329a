#pragma once

#include "trelvideo/settings.h"

namespace trelvideo {

// Whether the user's profile asks for the dialog whenever an instance is made.
bool settings_dialog_wanted();

// Lets the optional dialog library edit the record. Does nothing when the library or its entry is missing.
void show_settings_dialog(trelVideoSettings& settings);

}  // namespace trelvideo
