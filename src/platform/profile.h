#pragma once

namespace trelvideo {

// An integer of the user's profile, read afresh at every call, or `fallback` when it is absent. The profile is
// win.ini on Windows, and trelvideo/win.ini in the user's configuration directory (XDG) elsewhere.
int read_profile_int(const char* section, const char* key, int fallback);

}  // namespace trelvideo
