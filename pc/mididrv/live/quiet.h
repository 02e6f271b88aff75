// Keeps the sound libraries' own diagnostics off standard error while devices are opened; our
// notes say what failed and what to do instead.
#pragma once

#include <iostream>

namespace pc::mididrv {

// The ALSA library's error reports are dropped from now on.
void quiet_alsa();

// Standard error's C++ stream writes nowhere while this lives.
class MutedCerr {
  public:
    MutedCerr() : saved_(std::cerr.rdbuf(nullptr)) {}
    ~MutedCerr() { std::cerr.rdbuf(saved_); }
    MutedCerr(const MutedCerr&) = delete;
    MutedCerr& operator=(const MutedCerr&) = delete;

  private:
    std::streambuf* saved_;
};

}  // namespace pc::mididrv
