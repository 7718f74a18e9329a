/*
 * Reads settings from a file or an array of words and writes them back as text. Both loaders end
 * in apply_tokens, which walks the words, looks each up in kConfigKeys and stores the value
 * through the key's member pointer; the file loader first splits its text into words. Saving walks
 * the same table, so loading and saving cover the same keys. Values go straight into the caller's
 * records, so a load that fails halfway leaves them partly changed.
 */
#include "engine/params/config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/arithmetic.h"
#include "engine/params/config_keys.h"
#include "engine/result.h"
#include "platform/file.h"

namespace trelvideo {
namespace {

constexpr std::size_t kMaxFileSize = 60000;
constexpr std::string_view kSeparators = " \t,";
constexpr std::string_view kLineEnds = "\r\n";
constexpr std::string_view kCommentStarts = "#;|>";
constexpr char kQuote = '"';

using Tokens = std::span<const std::string>;

// `records` is a tuple of references to the three records.
template <class Value, class Record, class... Records>
auto& field_of(Value Record::*member, const std::tuple<Records&...>& records) {
    using Reference = std::conditional_t<(std::is_const_v<Records> && ...), const Record&, Record&>;
    // The record is found by its type alone, so the three records must be of different types. The
    // result is const when all the records are, which lets saving share this with loading.
    return std::get<Reference>(records).*member;
}

bool is_one_of(char character, std::string_view set) {
    return set.find(character) != std::string_view::npos;
}

// The text up to its first NUL.
std::optional<std::string> read_text_file(const char* file_name) {
    const File file = open_file(file_name, "rb");
    if (!file) return std::nullopt;
    // One byte more than the limit, all zero. A file of 60001 bytes or more fills it and is
    // refused; one of 60000 leaves the last NUL, so the search below always finds one.
    std::string text(kMaxFileSize + 1, '\0');
    if (std::fread(text.data(), 1, text.size(), file.get()) > kMaxFileSize || std::ferror(file.get())) {
        return std::nullopt;
    }
    text.resize(text.find('\0'));
    return text;
}

// A comment starts even within quotes, and a quote that is left open carries on into the following lines.
std::vector<std::string> tokenize_config_text(std::string_view text) {
    std::vector<std::string> tokens;
    bool in_quotes = false;
    bool in_token = false;
    bool in_comment = false;
    for (const char character : text) {
        const bool line_end = is_one_of(character, kLineEnds);
        in_comment = !line_end && (in_comment || is_one_of(character, kCommentStarts));
        if (line_end || in_comment || (!in_quotes && is_one_of(character, kSeparators))) {
            // Only the token ends here, not the quotes. After a line end within open quotes the
            // next character starts a new token, in which spaces and commas still count as text.
            in_token = false;
        } else if (character == kQuote) {
            // Either quote ends the token before it, so a"b c"d gives the three tokens a, b c and
            // d.
            in_token = in_quotes = !in_quotes;
            // Added at once, so that a pair of quotes with nothing between them still yields an
            // empty token.
            if (in_token) tokens.emplace_back();
        } else {
            if (!in_token) tokens.emplace_back();
            in_token = true;
            tokens.back() += character;
        }
    }
    return tokens;
}

const ConfigKey* find_config_key(std::string_view token) {
    // Changes ASCII letters only, so matching does not depend on the locale.
    const auto lower = [](unsigned char character) {
        return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
    };
    for (const ConfigKey& key : kConfigKeys) {
        if (std::ranges::equal(token, std::string_view(key.name), {}, lower, lower)) return &key;
    }
    return nullptr;
}

// Both take the value from the front of `tokens`. What follows a number's digits is ignored.
bool take_value(Tokens& tokens, int& field) {
    if (tokens.empty()) return false;
    const char* const digits = tokens.front().c_str();
    char* end = nullptr;
    const long long value = std::strtoll(digits, &end, 10);
    if (end == digits) return false;
    // strtoll stops at its own limits when a number is too long, so the sign is still right when
    // the value is narrowed.
    field = saturate_to_int(value);
    tokens = tokens.subspan(1);
    return true;
}

// An empty text leaves no token behind, so a token that "=" follows is already the next key.
bool take_value(Tokens& tokens, std::string& field) {
    field.clear();
    // In "A = B = 5" with a text key A, the value would start at B; the "=" after it shows that A
    // is empty, and B stays for the next round.
    if (tokens.empty() || (tokens.size() > 1 && tokens[1] == "=")) return true;
    field = tokens.front().substr(0, kMaxSettingTextLength);
    tokens = tokens.subspan(1);
    return true;
}

// Stops when no more than `ignored_tail` tokens are left.
int apply_tokens(Tokens tokens, std::size_t ignored_tail,
                 const std::tuple<EncoderSettings&, PictureSize&, FileSettings&>& records) {
    while (tokens.size() > ignored_tail) {
        const ConfigKey* key = find_config_key(tokens.front());
        tokens = tokens.subspan(1);
        // Only the one word is dropped. For an unknown "Foo = 3", the "=" and the 3 are then
        // looked up and skipped in turn. "Key=1" without spaces is a single unknown word.
        if (key == nullptr) continue;
        if (tokens.empty() || tokens.front() != "=") return kFailed;
        tokens = tokens.subspan(1);
        if (!std::visit([&](auto member) { return take_value(tokens, field_of(member, records)); }, key->field)) {
            return kFailed;
        }
    }
    return kOk;
}

std::optional<std::string> format_value(int value) {
    return std::to_string(value);
}

// Nothing for a text that the format cannot hold: it would not load back, and could take later keys with it.
std::optional<std::string> format_value(const std::string& text) {
    const auto holds = [&text](auto characters) { return text.find_first_of(characters) != std::string::npos; };
    if (holds(kCommentStarts) || holds(kLineEnds) || holds(kQuote)) return std::nullopt;
    // Quotes keep a text with separators as one token: my file.yuv would otherwise load as my
    // alone.
    return holds(kSeparators) ? kQuote + text + kQuote : text;
}

std::optional<std::string> format_config(
    const std::tuple<const EncoderSettings&, const PictureSize&, const FileSettings&>& records) {
    constexpr std::size_t kRuleWidth = 79;
    constexpr std::size_t kKeyWidth = 28;
    std::string rule(kRuleWidth, '#');
    rule += '\n';
    std::string text = rule + "# Encoder settings and input data\n" + rule;
    for (const ConfigKey& key : kConfigKeys) {
        const auto value = std::visit([&](auto member) { return format_value(field_of(member, records)); }, key.field);
        if (!value) return std::nullopt;
        std::string padded_name = key.name;
        // Also cuts a longer name, so names must stay under 28 characters to load back and to keep
        // a space before the "=".
        padded_name.resize(kKeyWidth, ' ');
        text += padded_name + "= " + *value + '\n';
    }
    return text;
}

}  // namespace

int config_load_file(const char* file_name, EncoderSettings& settings, PictureSize& size, FileSettings& files) {
    const auto text = file_name != nullptr ? read_text_file(file_name) : std::nullopt;
    if (!text) return kFailed;
    // The last word of a file is never taken for a key.
    return apply_tokens(tokenize_config_text(*text), 1, std::tie(settings, size, files));
}

int config_load_strings(const char* const* strings, EncoderSettings& settings, PictureSize& size, FileSettings& files) {
    if (strings == nullptr) return kFailed;
    std::vector<std::string> tokens;
    // Words bypass the tokenizer, so spaces, quotes and comment characters in them are plain text.
    for (; *strings != nullptr; ++strings) tokens.emplace_back(*strings);
    return apply_tokens(tokens, 0, std::tie(settings, size, files));
}

int config_save_file(const char* file_name, const EncoderSettings& settings, const PictureSize& size,
                     const FileSettings& files) {
    // Formatted before the file is opened, so a refused text leaves an existing file as it was.
    const auto text = format_config(std::tie(settings, size, files));
    if (!text || file_name == nullptr) return kFailed;
    File file = open_file(file_name, "w");
    if (!file || std::fputs(text->c_str(), file.get()) == EOF) return kFailed;
    // Buffered output may fail only on closing, so that result counts too. release() keeps the
    // handle from being closed a second time.
    return std::fclose(file.release()) == 0 ? kOk : kFailed;
}

}  // namespace trelvideo
