/*
 * Makes a uniquely named directory, writes files into it and removes the whole tree on
 * destruction.
 */
#include "temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xmllex-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path = pattern;
}

TempDir::~TempDir() {
    // Without it, a failed removal would throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = path / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing makes a failure to write buffered bytes show before the path is returned.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}
