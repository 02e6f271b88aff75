#include "output_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "pc/core/ending_signals.h"

namespace padpic {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw std::runtime_error(path.string() + (": " + why));
}

// The signals that end a run end this one too, once its temporary files are removed.
using pc::core::kEndingSignals;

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

// The temporary files an earlier run that was killed left beside the target: .NAME.XXXXXX that
// no live run holds, and .NAME.XXXXXX.old, a file it was replacing, once its run is gone.
void remove_stale_temporaries(const fs::path& target) {
    for (const std::string& name : output::leftovers(target)) ::unlink(name.c_str());
    std::string prefix(1, '.');  // built piece by piece, as GCC 12 warns falsely of "." + name
    prefix += target.filename().string();
    prefix += '.';
    std::error_code error;
    const fs::path folder = target.parent_path().empty() ? "." : target.parent_path();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 + 4 || !name.starts_with(prefix) ||
            !name.ends_with(".old"))
            continue;
        std::error_code kind;
        const fs::path base = it->path().parent_path() / name.substr(0, name.size() - 4);
        if (it->is_regular_file(kind) && !it->is_symlink(kind) &&
            !fs::exists(fs::symlink_status(base, kind)))
            ::unlink(it->path().c_str());
    }
}

// Writes all bytes to a new temporary file beside the target, made durable before any journal
// can name it.
std::unique_ptr<output::File> write_temporary(const fs::path& target, const Bytes& bytes) {
    std::unique_ptr<output::File> file;
    change_temporaries([&](std::vector<std::string>& names) {
        file = std::make_unique<output::File>(target.string());
        names.push_back(file->written_path());
    });
    if (!file->write(bytes.data(), bytes.size()) || ::fsync(file->fd()) != 0) {
        const int error = errno;
        const std::string name = file->written_path();
        file.reset();
        forget_temporary(name);
        fail(target, std::strerror(error));
    }
    return file;
}

constexpr const char* kJournal = ".padstage-pic.journal";
constexpr std::size_t kLongestJournal = 1 << 20;

// A name the journal may hold: a file of the journal's own folder.
bool is_bare(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

OutputFiles::~OutputFiles() {
    for (Pending& p : pending_) {
        if (!p.file) continue;
        p.file.reset();
        forget_temporary(p.temporary);
    }
    const SignalsHeld held;
    remove_journals();
    // Only while empty: nothing of anyone else's goes.
    if (!committed_)
        for (auto folder = made_folders().rbegin(); folder != made_folders().rend(); ++folder)
            ::rmdir(folder->c_str());
    made_folders().clear();
}

void OutputFiles::add(const fs::path& given, const Bytes& bytes) {
    const auto same = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const Pending& p) { return p.target == given; });
    if (same != pending_.end()) {
        if (same->bytes != bytes) fail(given, "two different files would be written here");
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(given, error);
    if (fs::exists(status) && (!force_ || fs::is_directory(fs::status(given, error))))
        fail(given, fs::is_directory(fs::status(given, error))
                        ? "is a directory"
                        : "exists already (--force replaces it)");
    // A link is followed, so that the file it leads to is replaced, beside which the
    // temporary file and the journal are.
    fs::path target = given;
    if (fs::is_symlink(status)) {
        target = fs::canonical(given, error);
        if (error) fail(given, error.message());
    }
    const fs::path folder = target.parent_path().empty() ? "." : target.parent_path();
    if (std::find(checked_.begin(), checked_.end(), folder) == checked_.end()) {
        checked_.push_back(folder);
        if (complete_killed_commit(folder))
            notes_.push_back(folder.string() +
                             ": completed the replacement of files that a killed run had begun");
    }
    remove_stale_temporaries(target);
    Pending p{given, write_temporary(target, bytes), {}, bytes, {}, false};
    p.temporary = p.file->written_path();
    p.target = target;
    pending_.push_back(std::move(p));
}

// One journal in each folder that files go to: NUL-separated triples of the temporary file, its
// target and the old file kept aside, by their names in that folder.
void OutputFiles::write_journals() {
    std::vector<fs::path> folders;
    for (const Pending& p : pending_)
        if (std::find(folders.begin(), folders.end(), p.temporary.parent_path()) == folders.end())
            folders.push_back(p.temporary.parent_path());
    for (const fs::path& folder : folders) {
        std::string text;
        for (const Pending& p : pending_)
            if (p.temporary.parent_path() == folder)
                for (const fs::path& name : {p.temporary, p.target, p.kept})
                    text += name.filename().string() + '\0';
        const fs::path journal = (folder.empty() ? fs::path(".") : folder) / kJournal;
        output::File file(journal.string());
        if (!file.write(text.data(), text.size()) || !file.commit())
            fail(journal, std::strerror(errno));
        journals_.push_back(journal);
    }
}

void OutputFiles::remove_journals() {
    for (const fs::path& journal : journals_) ::unlink(journal.c_str());
    journals_.clear();
}

void OutputFiles::commit() {
    const SignalsHeld held;
    const auto unkeep = [&] {
        for (const Pending& p : pending_)
            if (!p.kept.empty()) ::unlink(p.kept.c_str());
    };
    for (Pending& p : pending_) {
        // The file replaced is kept under a second name until every file is in place.
        std::error_code exists;
        if (fs::exists(fs::symlink_status(p.target, exists))) {
            p.kept = p.temporary.string() + ".old";
            if (::link(p.target.c_str(), p.kept.c_str()) != 0) p.kept.clear();
        }
    }
    try {
        write_journals();
    } catch (const std::runtime_error&) {
        remove_journals();
        unkeep();
        throw;
    }
    for (Pending& p : pending_) {
        if (!p.file->commit()) {
            const int error = errno;
            if (!p.kept.empty()) ::unlink(p.kept.c_str());
            p.kept.clear();
            put_back();
            remove_journals();
            unkeep();
            fail(p.target, std::strerror(error));
        }
        p.file.reset();
        p.placed = true;
        forget_temporary(p.temporary);
    }
    remove_journals();
    unkeep();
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
        p.kept.clear();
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
    if (!fs::is_directory(folder, error)) fail(folder, "not a folder");
    const SignalsHeld held;
    for (auto f = missing.rbegin(); f != missing.rend(); ++f) made_folders().push_back(f->string());
}

bool complete_killed_commit(const fs::path& folder) {
    const fs::path journal = folder / kJournal;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(journal, error);
    if (error) return false;
    if (size > kLongestJournal) fail(journal, "too large for a journal of this program");
    std::ifstream in(journal, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) fail(journal, std::strerror(errno));
    std::vector<std::string> names;
    for (std::size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
        names.push_back(text.substr(at, end - at));
    for (std::size_t i = 0; i + 2 < names.size(); i += 3) {
        const std::string &temporary = names[i], &target = names[i + 1], &kept = names[i + 2];
        if (!is_bare(temporary) || !is_bare(target)) continue;
        struct stat info {};
        if (::lstat((folder / temporary).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::rename((folder / temporary).c_str(), (folder / target).c_str());
        if (is_bare(kept)) ::unlink((folder / kept).c_str());
    }
    ::unlink(journal.c_str());
    return true;
}

}  // namespace padpic
