// Files the kit writes as a session goes on: the recording and the trace.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace kit {

// A file written during the session. A regular file, or a name not yet there, is written under
// a temporary name beside it (.NAME.XXXXXX) and put in place by commit(), so that a session
// that fails or is cut short never empties or half-writes the user's file. A pipe or a device
// is written straight; opening one never waits: a pipe that nothing reads fails at once (ENXIO)
// instead of holding the kit where Ctrl-C cannot end it.
class OutputFile {
  public:
    // Throws std::runtime_error "PATH: reason".
    explicit OutputFile(const std::string& path);
    // A temporary file not committed is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] std::FILE* get() const { return file_.get(); }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Written over from its start each time it is written (the temporary file), not appended to.
    [[nodiscard]] bool rewritable() const { return !temporary_.empty(); }
    // Everything written is flushed and the file closed and put in place; false, with errno set,
    // when some of it could not be written (the temporary file is then removed).
    bool commit();

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string path_;       // as given, for messages
    std::string target_;     // the file put in place: path_, or the file a link leads to
    std::string temporary_;  // empty when writing straight to path_
    std::unique_ptr<std::FILE, Closer> file_;
};

// True when both name one file: the same name, or the same file reached by two names.
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

}  // namespace kit
