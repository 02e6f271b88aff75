// What a user does to a window on an X display: finds it, types into it (with xdotool) and
// presses its close button.
#pragma once

#include <string>
#include <utility>
#include <vector>

class WindowUser {
  public:
    explicit WindowUser(std::string display) : display_(std::move(display)) {}

    // Names the program the typing needs when it is not installed; empty otherwise.
    static std::string missing_tool();

    // The window titled `title` (a plain name), once it exists; 0 when none appears in time.
    [[nodiscard]] unsigned long find_window(const std::string& title) const;
    // Presses and releases each key in turn, as xdotool names them ("a", "ctrl+c", "Return").
    bool type(unsigned long window, const std::vector<std::string>& keys) const;
    // What a window manager sends when the window's close button is pressed.
    bool ask_to_close(unsigned long window) const;

  private:
    std::string display_;
};
