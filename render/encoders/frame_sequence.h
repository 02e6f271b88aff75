// Every frame of the run as a PNG file of its own, named from a pattern such as
// frames/%05d.png: file N shows the screen at N frames' time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/run/sink.h"

namespace render {

class FrameSequence final : public Sink {
  public:
    FrameSequence(std::string pattern, FrameSize size);
    // Makes the folder when its parent exists; false with error() set when files cannot be made.
    bool open() override;

    bool add_sound(std::span<const float>) override { return true; }
    bool add_frames(const std::shared_ptr<const Image>& screen, std::uint64_t count) override;
    bool finish() override { return error().empty(); }
    // Removes every frame written, and the folder when this made it and it is left empty.
    void discard() override;
    [[nodiscard]] bool wants_frames() const override { return true; }
    [[nodiscard]] bool wants_sound() const override { return false; }

  private:
    void remove_leftovers(const std::filesystem::path& folder) const;

    std::string pattern_;
    FrameSize size_;
    std::shared_ptr<const Image> encoded_for_;
    std::vector<std::uint8_t> encoded_;  // the PNG bytes of that screen
    std::uint64_t next_ = 0;
    bool made_folder_ = false;
};

}  // namespace render
