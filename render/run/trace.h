// The trace: what the emulated PC saw, one event a line, "TIME WORD ARGS". Lines are written
// whole, so that a process ended at any moment leaves a trace that ends with a whole line.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "output_file/output_file.h"

#include "pc/sim/machine.h"

namespace render {

class TraceWriter final : public pc::sim::Observer {
  public:
    // Opens the file; ok() tells whether it could be. A pipe's reader is waited for while
    // `patient` says so; the trace then ends where its reader stopped (stalled()).
    TraceWriter(const std::string& path, std::function<bool()> patient);
    ~TraceWriter() override;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    [[nodiscard]] bool ok() const { return file_ != nullptr && error_ == 0; }
    [[nodiscard]] bool stalled() const { return stalled_; }
    // The system's reason when opening or writing failed.
    [[nodiscard]] int error() const { return error_; }
    // Completes the file, put in place; false when something could not be written.
    bool close();

    void on_timer_programmed(pc::sim::Time when, std::uint32_t divisor) override;
    void on_video_mode(pc::sim::Time when, std::uint8_t mode) override;
    void on_key(pc::sim::Time when) override;
    void on_far_call(pc::sim::Time when, pc::FarPtr entry, const pc::Registers& regs) override;
    void on_exit(pc::sim::Time when, int status) override;

  private:
    void line(pc::sim::Time when, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void write_out();

    std::unique_ptr<output::File> file_;
    int error_ = 0;
    bool stalled_ = false;
    std::string lines_;  // whole lines not yet written
};

// True when the routine at the address belongs to the resident MIDI driver (its signature
// stands at offset 103h of the segment).
[[nodiscard]] bool is_midi_driver(pc::FarPtr entry);

}  // namespace render
