// An X server of a test's own: Xvfb, on the first free display number.
#pragma once

#include <string>

#include "tests/support/child_process.h"

class VirtualDisplay {
  public:
    // `screen` is the root window's size and depth, as Xvfb takes it: "1280x1024x24".
    explicit VirtualDisplay(const std::string& screen);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // What DISPLAY names it, ":N"; empty when the server did not start or is not installed (why
    // is in `failure`).
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }

  private:
    ChildProcess server_;
    std::string name_, failure_;
};
