// The files one run writes, all or none: each goes to a temporary file beside its target, and
// only when the whole run has succeeded are they put in place. Before the first is, a journal
// beside them lists them all, so that a run killed while putting them in place is completed
// by the next run that writes into that folder: a band is never left half old, half new.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output_file/output_file.h"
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

    // What the run found and did beyond its own files: a killed run's replacement completed.
    [[nodiscard]] const std::vector<std::string>& notes() const { return notes_; }

  private:
    struct Pending {
        std::filesystem::path target;
        std::unique_ptr<output::File> file;  // the temporary file, until it is put in place
        std::filesystem::path temporary;
        Bytes bytes;
        std::filesystem::path kept;  // the file it replaces, while the commit goes on
        bool placed = false;
    };
    void put_back();
    void write_journals();
    void remove_journals();

    bool force_;
    std::vector<Pending> pending_;
    std::vector<std::filesystem::path> journals_;  // written for the commit going on
    std::vector<std::filesystem::path> checked_;   // folders looked at for a killed commit
    std::vector<std::string> notes_;
    bool committed_ = false;
};

// Completes what a run killed while putting its files in place left in `folder`: every file
// its journal lists is put in place (a listed file already gone was placed before the kill).
// Returns whether there was such a journal; throws std::runtime_error when it cannot be read.
bool complete_killed_commit(const std::filesystem::path& folder);

}  // namespace padpic
