// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string_view>

struct TempDir {
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    // Writes `bytes` to the file `name` inside the directory and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

    std::filesystem::path path;
};
