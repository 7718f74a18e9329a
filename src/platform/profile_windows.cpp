#include <windows.h>

#include "platform/profile.h"

namespace trelvideo {

int read_profile_int(const char* section, const char* key, int fallback) {
    return static_cast<int>(GetProfileIntA(section, key, fallback));
}

}  // namespace trelvideo
