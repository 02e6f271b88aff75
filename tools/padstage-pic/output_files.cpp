#include "output_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace padpic {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw std::runtime_error(path.string() + (": " + why));
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary files that exist now, for the signal handler to remove.
std::vector<std::string>& temporaries() {
    static std::vector<std::string> names;
    return names;
}

// The folders the run made, for the signal handler to remove when they are still empty.
std::vector<std::string>& made_folders() {
    static std::vector<std::string> names;
    return names;
}

pthread_t g_main_thread;

// Runs on the thread that changes the list, where the signals are held back while it does; a
// worker thread of the quantizer hands the signal on to it.
void remove_temporaries_and_end(int signal) {
    if (pthread_equal(pthread_self(), g_main_thread) == 0) {
        pthread_kill(g_main_thread, signal);
        return;
    }
    for (const std::string& name : temporaries()) ::unlink(name.c_str());
    for (auto folder = made_folders().rbegin(); folder != made_folders().rend(); ++folder)
        ::rmdir(folder->c_str());
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The ending signals held off while it lives; one that comes meanwhile arrives at its end.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : kEndingSignals) sigaddset(&ending, signal);
        ::sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

// Changes the list of temporary files with the ending signals held back, so that the handler
// never sees it half changed; the handler is installed with the first file.
template <class Change>
void change_temporaries(Change change) {
    const SignalsHeld held;
    static const bool installed = [] {
        g_main_thread = pthread_self();
        for (const int signal : kEndingSignals) {
            struct sigaction action {};
            ::sigaction(signal, nullptr, &action);
            if (action.sa_handler == SIG_IGN) continue;  // kept ignored, as nohup asked
            action.sa_handler = remove_temporaries_and_end;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
    change(temporaries());
}

void forget_temporary(const fs::path& name) {
    change_temporaries([&](std::vector<std::string>& names) {
        names.erase(std::remove(names.begin(), names.end(), name.string()), names.end());
    });
}

// The permissions a file created now gets: 0666 less the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary files an earlier run that was killed left beside the target: .NAME.XXXXXX, and
// .NAME.XXXXXX.old for a file it was replacing, regular files only.
void remove_stale_temporaries(const fs::path& target) {
    const std::string target_name = target.filename().string();
    const std::string prefix = "." + target_name + ".";
    const auto is_stale = [&](const std::string& name) {
        if (!name.starts_with(prefix)) return false;
        std::string suffix = name.substr(prefix.size());
        if (suffix.ends_with(".old")) suffix.resize(suffix.size() - 4);
        return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) != 0;
               });
    };
    std::error_code error;
    const fs::path folder = target.parent_path().empty() ? "." : target.parent_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code kind;
        if (is_stale(entry.path().filename().string()) && entry.is_regular_file(kind) &&
            !entry.is_symlink(kind))
            ::unlink(entry.path().c_str());
    }
}

// Writes all bytes to a new temporary file beside the target; its path is given back.
fs::path write_temporary(const fs::path& target, const Bytes& bytes) {
    const std::string target_name = target.filename().string();
    std::string name = (target.parent_path() / ("." + target_name + ".XXXXXX")).string();
    int fd = -1;
    change_temporaries([&](std::vector<std::string>& names) {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) names.push_back(name);
    });
    if (fd < 0) fail(target, std::strerror(errno));
    std::size_t done = 0;
    int error = ::fchmod(fd, new_file_mode()) == 0 ? 0 : errno;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(name.c_str());
        forget_temporary(name);
        fail(target, std::strerror(error));
    }
    return name;
}

}  // namespace

OutputFiles::~OutputFiles() {
    for (const Pending& p : pending_) {
        if (p.temporary.empty()) continue;
        ::unlink(p.temporary.c_str());
        forget_temporary(p.temporary);
    }
    const SignalsHeld held;
    // Only while empty: nothing of anyone else's goes.
    if (!committed_)
        for (auto folder = made_folders().rbegin(); folder != made_folders().rend(); ++folder)
            ::rmdir(folder->c_str());
    made_folders().clear();
}

void OutputFiles::add(const fs::path& target, const Bytes& bytes) {
    const auto same = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const Pending& p) { return p.target == target; });
    if (same != pending_.end()) {
        if (same->bytes != bytes) fail(target, "two different files would be written here");
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::exists(status) && (!force_ || fs::is_directory(status)))
        fail(target,
             fs::is_directory(status) ? "is a directory" : "exists already (--force replaces it)");
    remove_stale_temporaries(target);
    pending_.push_back({target, {}, bytes, {}, false});
    pending_.back().temporary = write_temporary(target, bytes);
}

void OutputFiles::commit() {
    const SignalsHeld held;
    for (Pending& p : pending_) {
        // The file replaced is kept under a second name until every file is in place.
        std::error_code exists;
        if (fs::exists(fs::symlink_status(p.target, exists))) {
            p.kept = p.temporary.string() + ".old";
            if (::link(p.target.c_str(), p.kept.c_str()) != 0) p.kept.clear();
        }
        if (::rename(p.temporary.c_str(), p.target.c_str()) != 0) {
            const int error = errno;
            if (!p.kept.empty()) ::unlink(p.kept.c_str());
            put_back();
            fail(p.target, std::strerror(error));
        }
        p.placed = true;
        forget_temporary(p.temporary);
        p.temporary.clear();
    }
    for (const Pending& p : pending_)
        if (!p.kept.empty()) ::unlink(p.kept.c_str());
    made_folders().clear();
    committed_ = true;
}

// The files already placed go back as they were: the old file where there was one, none else.
void OutputFiles::put_back() {
    for (Pending& p : pending_) {
        if (!p.placed) continue;
        if (p.kept.empty())
            ::unlink(p.target.c_str());
        else
            ::rename(p.kept.c_str(), p.target.c_str());
        p.placed = false;
    }
}

void OutputFiles::make_folder(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path f = folder; !f.empty() && !fs::exists(fs::symlink_status(f, error));
         f = f.parent_path())
        missing.push_back(f);
    fs::create_directories(folder, error);
    if (error) fail(folder, error.message());
    if (!fs::is_directory(folder)) fail(folder, "not a folder");
    const SignalsHeld held;
    for (auto f = missing.rbegin(); f != missing.rend(); ++f) made_folders().push_back(f->string());
}

}  // namespace padpic
