/*
 * Makes folders and files for tests and changes the environment for a while. TempDir owns a
 * uniquely named folder from construction to destruction; the free functions work in folders the
 * caller names and leave their removal to the caller. ScopedDataDir saves the old PADSTAGE before
 * changing it, so nested objects must end in reverse order.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {
namespace {

void set_data_dir(const std::optional<std::string>& value) {
    if (value) {
        ::setenv("PADSTAGE", value->c_str(), 1);
    } else {
        ::unsetenv("PADSTAGE");
    }
}

}  // namespace

TempDir::TempDir(const std::filesystem::path& base) {
    const std::filesystem::path in = base.empty() ? std::filesystem::temp_directory_path() : base;
    std::string pattern = (in / "padstage-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder in " + in.string());
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    write_file(path_ / name, bytes);
}

std::filesystem::path folder_of_length(const std::filesystem::path& base, std::size_t length) {
    namespace fs = std::filesystem;
    fs::path folder = base;
    // Names of at most 100 characters, well within every file system's limit on one name.
    while (folder.string().size() + 1 < length) {
        // The 1 is for the separator. Above 100, taking 50 leaves at least 101 - 51 = 50 for the
        // next name, so the rest never shrinks to a separator alone. From 10 to 200 characters,
        // names of 50, 50 and 87 give 61, 112 and 200.
        const std::size_t room = length - folder.string().size() - 1;
        folder /= std::string(room <= 100 ? room : 50, 'd');
    }
    fs::create_directories(folder);
    if (folder.string().size() != length)
        throw std::runtime_error("cannot make a folder of " + std::to_string(length) +
                                 " characters in " + base.string());
    return folder;
}

void copy_demo_band(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::directory_iterator(PADSTAGE_BINARY_DIR "/demo")) {
        if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
    }
}

std::uintmax_t size_being_written(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        // A temporary file renamed or removed since it was listed only sets the error; a
        // successful increment clears it and the search goes on.
        const std::uintmax_t size = fs::file_size(it->path(), error);
        if (!error) return size;
    }
    const std::uintmax_t size = fs::file_size(target, error);
    return error ? 0 : size;
}

ScopedDataDir::ScopedDataDir(const std::optional<std::string>& value) {
    // Copied, as the pointer from getenv may not outlive the next setenv. An empty old_ makes the
    // destructor unset the variable.
    if (const char* old = std::getenv("PADSTAGE")) old_ = old;
    set_data_dir(value);
}

ScopedDataDir::~ScopedDataDir() {
    set_data_dir(old_);
}

}  // namespace test_support
