#include "render/encoders/frame_sequence.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
    // Without the folder the reason is why it could not be made (a read-only file system), or
    // that a file of another kind stands in its place.
    if (failed && !std::filesystem::is_directory(folder))
        return fail(first.string(),
                    std::strerror(failed.value() == EEXIST ? ENOTDIR : failed.value()));
    if (access(folder.c_str(), W_OK | X_OK) != 0) return fail(first.string(), std::strerror(errno));
    return true;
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
        if (!write_whole_file(name, encoded_, why)) return fail(name, why);
        count_frames(1);
    }
    return true;
}

}  // namespace render
