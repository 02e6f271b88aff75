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

ScopedDataDir::ScopedDataDir(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("PADSTAGE")) old_ = old;
    set_data_dir(value);
}

ScopedDataDir::~ScopedDataDir() {
    set_data_dir(old_);
}

}  // namespace test_support
