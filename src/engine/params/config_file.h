#pragma once

#include <string>

#include "core/encoder_settings.h"

namespace trelvideo {

// Values that travel through a configuration file for the caller; the engine never reads them.
struct FileSettings {
    std::string SourceFileName;
    std::string TargetFileName;
    std::string ReconstFileName;
    std::string ConfigFileName;
    std::string StatFileName;
    int StartFrame = 0;
    int FramesCount = 0;

    bool operator==(const FileSettings&) const = default;
};

// A configuration is a sequence of `key = value` pairs, where a key is a field's name in any case and "=" stands
// apart. Unknown words are skipped. Nothing is corrected. Each function gives kOk or kFailed, and may throw
// std::bad_alloc; the pairs before a faulty one stay applied.

// Spaces, tabs, commas and line ends separate words; double quotes join them; any of "#;|>" starts a comment.
int config_load_file(const char* file_name, EncoderSettings& settings, PictureSize& size, FileSettings& files);

// Each string is one word; a null pointer ends the array.
int config_load_strings(const char* const* strings, EncoderSettings& settings, PictureSize& size, FileSettings& files);

// Writes every key, replacing the file. Refuses a text that holds a double quote, a line end or a comment character.
int config_save_file(const char* file_name, const EncoderSettings& settings, const PictureSize& size,
                     const FileSettings& files);

}  // namespace trelvideo
