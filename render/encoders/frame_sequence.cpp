#include "render/encoders/frame_sequence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "output_file/output_file.h"
#include "render/encoders/image_file.h"
#include "render/shared/frame_names.h"

namespace render {

FrameSequence::FrameSequence(std::string pattern, FrameSize size)
    : pattern_(std::move(pattern)), size_(size) {}

bool FrameSequence::open() {
    const std::filesystem::path first = sequence_name(pattern_, 0);
    std::filesystem::path folder = first.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code failed;
    made_folder_ = std::filesystem::create_directory(folder, failed);
    // Without the folder the reason is why it could not be made (a read-only file system, a
    // name too long), why what stands there cannot be looked into (a loop of links), or that
    // it is a file of another kind.
    struct stat there {};
    if (failed && failed.value() == EEXIST && ::stat(folder.c_str(), &there) != 0)
        return fail(first.string(), std::strerror(errno));
    if (failed && (failed.value() != EEXIST || !S_ISDIR(there.st_mode)))
        return fail(first.string(),
                    std::strerror(failed.value() == EEXIST ? ENOTDIR : failed.value()));
    if (access(folder.c_str(), W_OK | X_OK) != 0) return fail(first.string(), std::strerror(errno));
    remove_leftovers(first.parent_path());
    return true;
}

// The frame a killed run was writing, left beside its name (.NAME.XXXXXX): every frame is
// written again.
void FrameSequence::remove_leftovers(const std::filesystem::path& folder) const {
    constexpr std::size_t kRandomPart = 7;  // ".XXXXXX"
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 1 + kRandomPart || name[0] != '.') continue;
        const std::string frame = name.substr(1, name.size() - 1 - kRandomPart);
        if (!is_sequence_name(pattern_, (folder / frame).string())) continue;
        for (const std::string& left : output::leftovers((folder / frame).string()))
            ::unlink(left.c_str());
    }
}

void FrameSequence::discard() {
    for (std::uint64_t n = 0; n < next_; ++n) remove_written(sequence_name(pattern_, n));
    next_ = 0;
    if (!made_folder_) return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(sequence_name(pattern_, 0)).parent_path(),
                            ignored);  // only when empty
}

bool FrameSequence::add_frames(const std::shared_ptr<const Image>& screen, std::uint64_t count) {
    if (!error().empty()) return false;
    if (screen != encoded_for_) {
        std::string why;
        encoded_ = encode_image(fit(*screen, size_), pattern_, why);
        if (encoded_.empty()) return fail(sequence_name(pattern_, next_), why);
        encoded_for_ = screen;
    }
    for (std::uint64_t i = 0; i < count && !is_cut_short(); ++i, ++next_) {
        const std::string name = sequence_name(pattern_, next_);
        std::string why;
        if (!write_whole_file(name, encoded_, why, patience())) return fail(name, why);
        count_frames(1);
    }
    return true;
}

}  // namespace render
