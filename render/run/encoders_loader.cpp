#include "render/run/encoders_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <system_error>

namespace render {
namespace {

namespace fs = std::filesystem;

// Beside the program when it is there, else where an installation puts it; empty with `error`
// set when the program's own place is unknown.
fs::path module_path(std::string& error) {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    if (failed) {
        error = "cannot find the encoders: cannot read /proc/self/exe: " + failed.message();
        return {};
    }
    const fs::path beside = program.parent_path() / PADSTAGE_ENCODERS_FILE;
    if (fs::exists(beside, failed)) return beside;
    return (program.parent_path() / PADSTAGE_ENCODERS_FROM_BIN / PADSTAGE_ENCODERS_FILE)
        .lexically_normal();
}

// dlerror()'s text without the file's name in front, which the message gives already.
std::string reason(const std::string& path) {
    const char* said = dlerror();
    std::string text = said != nullptr ? said : "unknown error";
    if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
    return text;
}

// Standard error goes nowhere while it lives: what the libraries print as they load (a crypto
// library's "Warning: using insecure memory!" for users who may not lock memory) is not the
// program's to say, and a failure to load is told by dlerror().
class QuietStandardError {
  public:
    QuietStandardError() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::fflush(stderr);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_;
};

}  // namespace

void EncodersLoader::Unload::operator()(void* handle) const {
    dlclose(handle);
}

const Encoders* EncodersLoader::get() {
    if (encoders_ != nullptr || !error_.empty()) return encoders_;
    const std::string path = module_path(error_).string();
    if (path.empty()) return nullptr;
    {
        const QuietStandardError quiet;
        module_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    }
    void* entry = module_ ? dlsym(module_.get(), kEncodersEntry) : nullptr;
    if (entry == nullptr) {
        error_ = "cannot load " + path + ": " + reason(path);
        module_.reset();
        return nullptr;
    }
    encoders_ = reinterpret_cast<EncodersEntry>(entry)();
    return encoders_;
}

}  // namespace render
