#pragma once

#include "api/settings/findings.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// The profile whose rules a record is held against.
struct ProfileRules {
    int id;
    const char* name;
};

// Baseline's for every profile that is not supported.
ProfileRules profile_rules(int profile_id);

// The range of each field (C011, C012). The picture size is brought into its range even without fix mode.
void check_restrictions(trelVideoSettings& settings, const ProfileRules& profile, Findings& findings);

// Fields that bound each other (C013, C014).
void check_dependencies(trelVideoSettings& settings, const ProfileRules& profile, Findings& findings);

// Interlacing at a level that forbids it (C020).
void check_level_interlace(trelVideoSettings& settings, const ProfileRules& profile, Findings& findings);

}  // namespace trelvideo
