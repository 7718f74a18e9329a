/*
 * Creates a randomly named directory under the system's temporary path, passes whole files through
 * it as unconverted bytes, and deletes the tree on destruction.
 */
#include "support/temporary_directory.h"

#include <fstream>
#include <random>
#include <sstream>

namespace trelvideo::test {

TemporaryDirectory::TemporaryDirectory() {
    std::random_device random;
    // False means the directory already exists, so another number is drawn; other failures throw.
    do {
        path_ = std::filesystem::temp_directory_path() / ("trelvideo-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TemporaryDirectory::~TemporaryDirectory() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TemporaryDirectory::write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
}

void TemporaryDirectory::write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // The stream closes within this statement, so a following read sees all the text.
    std::ofstream(file, std::ios::binary) << text;
}

std::string TemporaryDirectory::read(const std::string& name) const {
    std::ostringstream contents;
    // Copying nothing only sets failbit on `contents`, and str() still returns an empty string.
    contents << std::ifstream(path_ / name, std::ios::binary).rdbuf();
    return contents.str();
}

}  // namespace trelvideo::test
