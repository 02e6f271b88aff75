// The files one run writes, all or none: each goes to a temporary file beside its target and is
// renamed into place only when the whole run has succeeded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "writers.h"

namespace padpic {

class OutputFiles {
  public:
    // With `force`, files that exist already are replaced; otherwise the run refuses them.
    explicit OutputFiles(bool force) : force_(force) {}
    ~OutputFiles();  // removes the temporary files of a run that was not committed
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Writes the bytes to a temporary file for `target`. The same target twice is fine with the
    // same bytes. Throws std::runtime_error naming the target for an existing file (without
    // force), for two different contents, or when the bytes cannot be written.
    void add(const std::filesystem::path& target, const Bytes& bytes);
    // Puts every file in place with the ending signals held off, or none: a file that cannot
    // be put in place has the files already replaced put back (the old ones are kept aside
    // until the commit ends) and throws std::runtime_error naming it.
    void commit();

    // Creates the folder (and its parents) when missing; throws std::runtime_error when it
    // cannot. The folders it made are removed again if the run is not committed.
    void make_folder(const std::filesystem::path& folder);

  private:
    struct Pending {
        std::filesystem::path target;
        std::filesystem::path temporary;
        Bytes bytes;
        std::filesystem::path kept;  // the file it replaces, while the commit goes on
        bool placed = false;
    };
    void put_back();

    bool force_;
    std::vector<Pending> pending_;
    bool committed_ = false;
};

}  // namespace padpic
