// The VGA's monitor: a window that shows the mode 13h frame buffer through the DAC.
//
// It opens when mode 13h is set and closes when text mode is set. It is serviced only from the
// main line, inside the machine's services: events are taken and a frame is presented at the
// VGA's refresh rate, and only when the picture changed or the window needs drawing. The
// 320 x 200 picture fills a 4:3 area of a whole multiple of 320 x 240 (each pixel k wide and
// 1.2 k high), centred in the window on black. Alt+Enter toggles full screen; closing the
// window is a Ctrl-Break.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace pc::host {

class Window {
  public:
    using Clock = std::chrono::steady_clock;
    using FrameHook = std::function<void(Clock::time_point shown)>;

    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Without a display the machine runs on with no window; that is said once on stderr.
    void open();
    // Takes the window off the screen; safe to call again.
    void close();
    [[nodiscard]] bool is_open() const;
    // Takes window events when a frame is due (keys typed go to `keys` as the bytes a terminal
    // would send) and presents the frame.
    void service(std::deque<int>& keys);
    // When the next frame falls due, for a halt's wait; only meaningful while open.
    [[nodiscard]] Clock::time_point next_frame() const;
    // Called after every frame that service() shows, changed or not.
    void set_frame_hook(FrameHook hook) { frame_hook_ = std::move(hook); }

  private:
    struct Screen;
    std::unique_ptr<Screen> screen_;
    bool video_ready_ = false;
    bool no_display_ = false;
    FrameHook frame_hook_;
};

}  // namespace pc::host
