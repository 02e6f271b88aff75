// A fresh folder for one test, removed with everything in it when the object goes; and the
// PADSTAGE variable set for a while.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/bytes.h"

namespace test_support {

class TempDir {
  public:
    // Made in the system's temporary folder, or in `base` when it is given.
    explicit TempDir(const std::filesystem::path& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // A file in it.
    [[nodiscard]] std::string path(const std::string& name) const {
        return (path_ / name).string();
    }
    // The folder ending in '/', as PADSTAGE and the tools' folder options take it.
    [[nodiscard]] std::string str() const { return path_.string() + "/"; }
    // Throws std::runtime_error when the file cannot be written.
    void write(const std::string& name, const Bytes& bytes) const;

  private:
    std::filesystem::path path_;
};

// A folder whose path is `length` characters long, made (with its parents) under `base`.
std::filesystem::path folder_of_length(const std::filesystem::path& base, std::size_t length);
// The demo band and song (the build's demo folder, without its drawings) copied into `folder`.
void copy_demo_band(const std::filesystem::path& folder);

// The size of the file a program is writing for `target`: its temporary file beside it
// (.NAME.XXXXXX) while there is one, else the target's; 0 while neither is there.
[[nodiscard]] std::uintmax_t size_being_written(const std::filesystem::path& target);

// Sets PADSTAGE to the value, or unsets it, for the object's lifetime.
class ScopedDataDir {
  public:
    explicit ScopedDataDir(const std::optional<std::string>& value);
    ~ScopedDataDir();
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

  private:
    std::optional<std::string> old_;
};

}  // namespace test_support
