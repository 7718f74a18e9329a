#pragma once

#include <cstdio>
#include <memory>

namespace trelvideo {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open C stream, closed with its owner.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Null when the file cannot be opened; `mode` as for std::fopen.
inline File open_file(const char* name, const char* mode) {
    return File(std::fopen(name, mode));
}

}  // namespace trelvideo
