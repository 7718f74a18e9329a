#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace trelvideo::test {

// A new, empty directory that is removed with all it holds.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();

    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // `name` is relative to the directory. Missing folders are made, and a missing file reads as empty.
    void write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace trelvideo::test
