/*
 * Writes a run of frames as numbered picture files. A screen is fitted and encoded once, and the
 * same bytes are written again for as long as the same picture pointer comes in, so a still screen
 * costs only file writes.
 */
#include "apps/padstage-render/frame_sequence.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "apps/padstage-render/frame_names.h"
#include "apps/padstage-render/image_file.h"

namespace render {

FrameSequence::FrameSequence(std::string pattern, FrameSize size)
    : pattern_(std::move(pattern)), size_(size) {}

bool FrameSequence::open() {
    const std::filesystem::path first = sequence_name(pattern_, 0);
    std::filesystem::path folder = first.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code made;
    // Makes one folder level only. The error is ignored because access() decides: a folder that
    // already exists will do.
    std::filesystem::create_directory(folder, made);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return fail(first.string(), std::strerror(errno));
    return true;
}

bool FrameSequence::add_frames(const std::shared_ptr<const Image>& screen, std::uint64_t count) {
    if (!error().empty()) return false;
    // Compares pointers, not pixels; holding encoded_for_ keeps the address from being reused by a
    // new picture.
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
