// A file a program writes, so that no end of the program leaves a half-written file under its
// name. A regular file, or a name not yet there, is written under a temporary name beside it
// (.NAME.XXXXXX) and renamed over it by commit(): until then the name holds the earlier file,
// whether the program fails, is killed or loses its power. The process writing a temporary
// file holds a lock on it, so that one left by a process that was killed can be told from one
// still being written (leftovers()).
//
// A pipe or a device is written straight. Opening one never waits and never reads: a FIFO that
// nothing reads is refused at once (ENXIO). Writing to a pipe waits for its reader only while
// the writer's patience holds, so that a reader that stops reading cannot hold the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace output {

class File {
  public:
    // Throws std::system_error whose what() is "PATH: reason".
    explicit File(const std::string& path);
    // A temporary file not committed is removed.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] int fd() const { return fd_; }
    // Where the bytes go until commit(): the temporary file, or the path written straight.
    [[nodiscard]] const std::string& written_path() const {
        return temporary_.empty() ? path_ : temporary_;
    }
    // A pipe or a device, written as it comes: it cannot be rewritten or put back.
    [[nodiscard]] bool straight() const { return temporary_.empty(); }
    [[nodiscard]] bool seekable() const { return seekable_; }

    // While a pipe's reader takes nothing, `patient` is asked about ten times a second whether
    // to wait on; once it says no, write() fails with EAGAIN.
    void set_patience(std::function<bool()> patient) { patient_ = std::move(patient); }
    // Writes all the bytes where the file stands; false with errno set.
    bool write(const void* data, std::size_t size);
    // A stream over the file, owned by it and flushed by commit(); into a pipe, its writes wait
    // for the reader as long as it takes.
    [[nodiscard]] std::FILE* stream();

    // Everything is written out and the file put in place; false, with errno set, when some of
    // it could not be (the temporary file is then removed).
    bool commit();

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool wait_for_room();
    void close_and_remove();

    std::string path_;       // as given, for messages
    std::string target_;     // what commit() replaces: path_, or the file a link leads to
    std::string temporary_;  // empty when writing straight to path_
    int fd_ = -1;
    bool seekable_ = false;
    bool pipe_ = false;
    std::function<bool()> patient_;
    std::unique_ptr<std::FILE, Closer> stream_;
};

// True when both name one file: the same name, the same file reached by two names (links),
// or, while they do not exist, the same name once made absolute and cleaned.
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

// The temporary files that processes which ended before their commit() left beside `target`,
// oldest first (none that a live process is still writing).
[[nodiscard]] std::vector<std::string> leftovers(const std::string& target);

}  // namespace output
