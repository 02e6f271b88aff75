// A one-line progress report on a terminal: the pass, the song position, how far the run has
// come when its end is known (a chosen time, or passes after the first), the speed as a
// multiple of real time and, with a known end, the time left.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>

#include "pc/sim/machine.h"

namespace render {

class ProgressBar final : public pc::sim::Observer {
  public:
    // `passes` 0 when the run ends at a time; `until` that time, if any.
    ProgressBar(std::FILE* terminal, int passes, std::optional<pc::sim::Time> until);

    void on_advance(pc::sim::Time from, pc::sim::Time to) override;
    void on_timer_programmed(pc::sim::Time when, std::uint32_t divisor) override;
    void on_console(pc::sim::Time when, int handle, std::string_view text) override;
    // While the outputs are being completed: how much of the video is still to be encoded,
    // when there is video.
    void finishing(std::optional<double> video_seconds_left);
    // How long a pass should last, worked out from the song before it plays.
    void estimate_pass(std::optional<pc::sim::Time> length) { estimate_ = length; }
    // Clears the line.
    void finish();

  private:
    void draw(pc::sim::Time now);
    void show(const char* line);
    void clear();

    std::FILE* out_;
    int passes_;
    std::optional<pc::sim::Time> until_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point drawn_{};
    int pass_ = 0;
    pc::sim::Time pass_start_ = 0;
    std::optional<pc::sim::Time> pass_length_;
    std::optional<pc::sim::Time> estimate_;  // from the song, until a pass has ended
    bool shown_ = false;
};

}  // namespace render
