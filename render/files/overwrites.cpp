/*
 * Finds out whether an output of the run would land on a file it reads or on another output.
 * `run_inputs` lists the files read, and `overwrite_problem` turns each path into an `Identity`
 * and compares every output with the inputs and the outputs before it. The frame sequence has no
 * single path, so it is checked last, by matching names against its pattern. Answers hold for the
 * file system as it is at the call.
 */
#include "render/files/overwrites.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "pads/layout.h"
#include "pc/core/machine.h"
#include "picture/picture.h"
#include "render/shared/frame_names.h"

namespace render {
namespace {

namespace fs = std::filesystem;

// A data file's host path, composed as the program composes it; none past its path limit.
std::optional<std::string> data_file(const std::string& name) {
    char path[DATA_PATH_MAX + 1];
    if (!data_file_path(name.c_str(), path)) return std::nullopt;
    return pc::host_path(path);
}

// Every picture the layout names, as the program reads its entries (quietly: the program
// itself says what it skips).
std::vector<std::string> pictures_named(const std::string& layout_path) {
    std::error_code failed;
    // Only a regular file is opened, since opening a FIFO could block. A failed `file_size` gives
    // the largest value there is, which is over the limit, so it too ends with an empty list.
    if (!fs::is_regular_file(layout_path, failed) ||
        fs::file_size(layout_path, failed) > static_cast<std::uintmax_t>(LAYOUT_BYTES_MAX))
        return {};
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(layout_path.c_str(), "rb"), std::fclose);
    if (file == nullptr) return {};
    std::vector<std::string> pictures;
    // `found` is the `pictures` list below, as the callbacks capture nothing. The second kind of
    // entry names two pictures, and both count.
    const LayoutEntries entries{
        [](const char* name, void* found) {
            static_cast<std::vector<std::string>*>(found)->emplace_back(name);
        },
        [](int, const char* name_a, const char* name_b, int, int, void* found) {
            auto& names = *static_cast<std::vector<std::string>*>(found);
            names.emplace_back(name_a);
            names.emplace_back(name_b);
        },
        &pictures, false};
    read_layout_entries(file.get(), entries);
    return pictures;
}

// What tells a file apart: its device and inode while it exists, else its full name.
struct Identity {
    // `exists` is also false when `stat` fails for another reason; the file then goes by its name.
    bool exists = false, device = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
};

// Links are resolved in the part of the path that exists, and the rest is only tidied: in /work,
// new/../a.mp4 becomes /work/a.mp4 when there is no `new`. If resolving fails, the whole path is
// tidied as text.
std::string full_name(const fs::path& path) {
    std::error_code failed;
    const fs::path whole = fs::weakly_canonical(fs::absolute(path, failed), failed);
    return (failed ? fs::absolute(path, failed).lexically_normal() : whole).string();
}

Identity identity(const std::string& path) {
    Identity id;
    struct stat info {};
    // `stat` follows links, so a link and its target count as one file.
    if (stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.device = S_ISCHR(info.st_mode);
        id.dev = info.st_dev;
        id.ino = info.st_ino;
    }
    id.name = full_name(path);
    return id;
}

// Hard links match by inode. A file that exists never matches one that does not, and a character
// device matches nothing, so two outputs may both go to /dev/null.
bool same(const Identity& a, const Identity& b) {
    if (a.device || b.device) return false;
    if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
    return a.exists == b.exists && a.name == b.name;
}

// The frame sequence's pattern with its folder's full name, to compare with full names.
std::string full_pattern(const std::string& pattern) {
    // Only the folder is resolved, so the file name keeps its number pattern: in /work,
    // frames/%05d.png becomes /work/frames/%05d.png. A bare name takes the current folder.
    const fs::path p(pattern);
    return (fs::path(full_name(p.parent_path().empty() ? "." : p.parent_path())) / p.filename())
        .string();
}

// Gives, for instance, "the video a.mp4 would overwrite the song", with the other path added in
// brackets when it is spelt differently.
std::string clash(const RunFile& output, const RunFile& other, bool input) {
    const std::string role = other.role == output.role ? "another one" : other.role;
    return output.role + " " + output.path +
           (input ? " would overwrite " : " is the same file as ") + role +
           (other.path == output.path ? "" : " (" + other.path + ")");
}

}  // namespace

std::vector<RunFile> run_inputs(const Options& options, const std::string& soundfont) {
    std::vector<RunFile> inputs;
    const std::vector<std::string>& args = options.program_args;
    if (!args.empty()) inputs.push_back({"the song", args[0]});
    // The second argument is the layout only when there are exactly two. A layout path past the
    // limit leaves out its pictures as well.
    if (const auto layout = data_file(args.size() == 2 ? args[1] : DEFAULT_LAYOUT)) {
        inputs.push_back({"the band layout", *layout});
        for (const std::string& name : pictures_named(*layout))
            if (const auto picture = data_file(name))
                inputs.push_back({"a picture of the band", *picture});
    }
    if (!soundfont.empty()) inputs.push_back({"the soundfont", soundfont});
    if (!options.audio_path.empty()) inputs.push_back({"the recording", options.audio_path});
    return inputs;
}

std::string overwrite_problem(const Options& options, const std::vector<RunFile>& inputs) {
    std::vector<RunFile> outputs;
    if (!options.video_path.empty()) outputs.push_back({"the video", options.video_path});
    if (!options.sound_path.empty()) outputs.push_back({"the sound", options.sound_path});
    for (const Snapshot& s : options.snapshots) outputs.push_back({"a snapshot", s.path});
    if (!options.trace_path.empty()) outputs.push_back({"the trace", options.trace_path});
    std::vector<Identity> seen;
    for (const RunFile& file : inputs) seen.push_back(identity(file.path));
    // `seen` and `all` stay in step, inputs first, so an index below this is an input, which
    // decides the message's wording.
    const std::size_t inputs_seen = seen.size();
    std::vector<RunFile> all = inputs;
    for (const RunFile& output : outputs) {
        const Identity id = identity(output.path);
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (same(id, seen[i])) return clash(output, all[i], i < inputs_seen);
        seen.push_back(id);
        all.push_back(output);
    }
    if (options.frames_path.empty()) return {};
    const std::string pattern = full_pattern(options.frames_path);
    const RunFile frames{"the frame sequence", options.frames_path};
    // Inputs and outputs alike are tested by name, since the frames' files may not exist yet. The
    // wording is "would overwrite" for both, as one frame would replace that file.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!seen[i].device && is_sequence_name(pattern, full_pattern(all[i].path)))
            return clash(frames, all[i], true);
    return {};
}

}  // namespace render
