#include <strings.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/file.h"
#include "platform/profile.h"

namespace trelvideo {
namespace {

// Nothing here allocates: the default trace printer reads the profile also to report that memory ran out.
File open_profile() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const bool configured = config_home && *config_home;
    const char* base = configured ? config_home : std::getenv("HOME");
    if (!base) return nullptr;

    std::array<char, PATH_MAX> path;
    std::snprintf(path.data(), path.size(), "%s%s/trelvideo/win.ini", base, configured ? "" : "/.config");
    return open_file(path.data(), "r");
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool same_name(std::string_view text, std::string_view name) {
    text = trimmed(text);
    return text.size() == name.size() && strncasecmp(text.data(), name.data(), name.size()) == 0;
}

// The leading decimal number of `text`; as on Windows, 0 when there is none.
int leading_number(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

int read_profile_int(const char* section, const char* key, int fallback) {
    const File profile = open_profile();
    if (!profile) return fallback;

    bool in_section = false;
    std::array<char, 1024> buffer;
    while (std::fgets(buffer.data(), buffer.size(), profile.get())) {
        const std::string_view line = trimmed(buffer.data());
        const std::size_t equals = line.find('=');
        if (line.starts_with('[')) {
            in_section = same_name(line.substr(1, line.find(']') - 1), section);
        } else if (in_section && equals != std::string_view::npos && same_name(line.substr(0, equals), key)) {
            return leading_number(trimmed(line.substr(equals + 1)));
        }
    }
    return fallback;
}

}  // namespace trelvideo
