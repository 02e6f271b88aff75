// One output file that the output thread fills with the run's sound and frames, in time order.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "pc/mididrv/fluid/fluid_synth.h"
#include "render/run/frame.h"
#include "render/shared/written.h"

namespace render {

// The run's sound: stereo at the rate of the machine's synthesizer.
inline constexpr int kSampleRate = pc::mididrv::FluidSynth::kSampleRate;

class Sink {
  public:
    virtual ~Sink() = default;

    // Makes the file, so that what cannot be made is known before the run; false with error()
    // set.
    virtual bool open() = 0;
    // Interleaved stereo at the synthesizer's rate. False once the output has failed.
    virtual bool add_sound(std::span<const float> samples) = 0;
    // `count` frames in a row that all show `screen`.
    virtual bool add_frames(const std::shared_ptr<const Image>& screen, std::uint64_t count) = 0;
    // Completes the file; false when it could not be.
    virtual bool finish() = 0;
    // Closes a failed output and removes what it wrote, so that no half-written file is left.
    virtual void discard() = 0;

    // Asks the output, from any thread, to finish at once with what it has completed: work
    // still in progress is dropped, and finish() leaves a whole file that ends earlier.
    void cut_short() { cut_short_->store(true); }
    // From any thread: a pipe whose reader takes nothing is no longer waited for, and the
    // output ends where its reader stopped (stalled()).
    void stop_waiting() { impatient_->store(true); }
    // The output's reader stopped taking it once it was no longer waited for: error() says
    // where it ends, and the output counts as ended, not as failed.
    [[nodiscard]] bool stalled() const { return stalled_; }
    // The frames written so far (read from any thread).
    [[nodiscard]] std::uint64_t frames_done() const { return frames_done_; }

    [[nodiscard]] virtual bool wants_frames() const = 0;
    [[nodiscard]] virtual bool wants_sound() const = 0;
    // What went wrong, naming the file and the reason.
    [[nodiscard]] const std::string& error() const { return error_; }

  protected:
    // Shared with the threads that work for the output, which may outlive it.
    using Flag = std::shared_ptr<std::atomic<bool>>;
    [[nodiscard]] const Flag& cut_short_flag() const { return cut_short_; }
    [[nodiscard]] bool is_cut_short() const { return *cut_short_; }
    void count_frames(std::uint64_t n) { frames_done_ += n; }

    bool fail(const std::string& path, const std::string& reason) {
        if (error_.empty()) error_ = "cannot write " + path + ": " + reason;
        return false;
    }
    // For the output's file: whether to wait on for a pipe's reader.
    [[nodiscard]] std::function<bool()> patience() const {
        return [flag = impatient_] { return !flag->load(); };
    }
    // A write that failed with `error`: a stall when the reader was no longer waited for.
    bool write_failed(const std::string& path, int error) {
        if (error != EAGAIN || !*impatient_) return fail(path, std::strerror(error));
        stalled_ = true;
        if (error_.empty()) error_ = path + ": its reader took no more, so it ends there";
        return false;
    }

  private:
    std::string error_;
    Flag cut_short_ = std::make_shared<std::atomic<bool>>(false);
    Flag impatient_ = std::make_shared<std::atomic<bool>>(false);
    bool stalled_ = false;
    std::atomic<std::uint64_t> frames_done_{0};
};

}  // namespace render
