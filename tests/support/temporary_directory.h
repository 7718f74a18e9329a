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

// A temporary directory that is the current one for as long as it exists.
class WorkingDirectory : public TemporaryDirectory {
public:
    WorkingDirectory() { std::filesystem::current_path(path()); }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }

private:
    const std::filesystem::path previous_ = std::filesystem::current_path();
};

}  // namespace trelvideo::test
