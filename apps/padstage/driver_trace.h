// PADSTAGE_TRACE=FILE: every call the program makes into the resident MIDI driver, one line
// each, "MICROSECONDS um F" (F the function number; for 16 its byte in hex, "um 16 99"), the
// time counted from the first call. The file is made at the first call; lines are written
// whole, at most 20 ms after the call unless no other call follows, and the rest when the
// program ends through its exit.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "pc/mididrv/resident.h"

namespace padstage {

class DriverTrace {
  public:
    using Clock = std::chrono::steady_clock;

    explicit DriverTrace(std::string path) : path_(std::move(path)) {}
    ~DriverTrace();
    DriverTrace(const DriverTrace&) = delete;
    DriverTrace& operator=(const DriverTrace&) = delete;

    // A file that cannot be made or written is said once on standard error, and the trace
    // stops there.
    void add(const pc::mididrv::Call& call);

  private:
    void open_file();
    void write_out();
    void give_up(const char* what_follows);

    std::string path_;
    enum class State { unopened, open, given_up } state_ = State::unopened;
    int fd_ = -1;
    Clock::time_point start_, written_;
    std::string lines_;  // whole lines not yet written
};

}  // namespace padstage
