// padstage-render: the whole program on the simulated PC, as fast as the processor allows,
// recording what a person would have seen and heard.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/padstage-render/encoder.h"
#include "apps/padstage-render/options.h"
#include "apps/padstage-render/progress.h"
#include "apps/padstage-render/recorder.h"
#include "apps/padstage-render/trace.h"
#include "apps/padstage-render/wav_writer.h"
#include "driver/driver.h"
#include "pc/mididrv/offline.h"
#include "pc/mididrv/resident.h"
#include "pc/mididrv/soundfont.h"
#include "pc/process.h"
#include "pc/sim/machine.h"

namespace {

using render::Options;

constexpr int kOutputFailed = 4;

// The program ends the run as it always does, through its exit; the outputs are completed on
// the way out, and a failed one changes the exit status.
class Run final : public pc::sim::Observer {
  public:
    explicit Run(const Options& options) : options_(options) {}

    // Returns only when an output could not be opened.
    int execute() {
        if (!open_outputs()) return kOutputFailed;
        machine_.set_console_passthrough(true);
        machine_.set_time_limit(options_.limit);
        if (options_.passes > 0) machine_.key_after_standard_rate(options_.passes);
        if (options_.until) machine_.key_at(*options_.until);
        install_driver();
        recorder_.emplace(sound_source(), encoder_ ? &*encoder_ : nullptr, wav_ ? &*wav_ : nullptr,
                          options_.snapshots, render::output_size(options_));
        machine_.add_observer(&*recorder_);
        if (trace_) machine_.add_observer(&*trace_);
        if (isatty(STDERR_FILENO)) {
            progress_.emplace(stderr, options_.passes, options_.until);
            machine_.add_observer(&*progress_);
        }
        machine_.add_observer(this);
        std::vector<std::string> args = {"padstage"};
        args.insert(args.end(), options_.program_args.begin(), options_.program_args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pc::dos_exit(program_main(static_cast<int>(args.size()), argv.data()));
    }

    void on_exit(pc::sim::Time when, int) override {
        if (progress_) progress_->finish();
        bool ok = recorder_->finish(when);
        if (trace_ && !trace_->close()) ok = report("cannot write " + options_.trace_path);
        if (!ok) std::exit(kOutputFailed);
    }

  private:
    static bool report(const std::string& message) {
        std::fprintf(stderr, "padstage-render: %s\n", message.c_str());
        return false;
    }

    bool open_outputs() {
        if (!options_.trace_path.empty()) {
            trace_.emplace(options_.trace_path);
            if (!trace_->ok())
                return report("cannot write " + options_.trace_path + ": " + std::strerror(errno));
        }
        if (!options_.wav_path.empty()) {
            wav_.emplace(options_.wav_path, render::kSampleRate);
            if (!wav_->ok())
                return report("cannot write " + options_.wav_path + ": " + wav_->error());
        }
        if (!options_.video_path.empty()) {
            const render::FrameSize size = render::output_size(options_);
            encoder_.emplace();
            if (!encoder_->start({options_.ffmpeg, options_.video_path, size.width, size.height,
                                  render::kFrameRate, render::kSampleRate}))
                return report(encoder_->error());
        }
        return true;
    }

    // The resident MIDI driver, with the synthesizer behind it when there is sound to record.
    void install_driver() {
        pc::mididrv::Settings settings;
        settings.clock = [this] { return machine_.now(); };
        std::unique_ptr<pc::mididrv::Output> output = open_synth();
        if (!output) output = std::make_unique<pc::mididrv::SilentOutput>();
        driver_.emplace(std::move(output), std::move(settings));
    }

    std::unique_ptr<pc::mididrv::Output> open_synth() {
        if (!wav_ && !encoder_) return nullptr;
        const std::string soundfont =
            options_.soundfont.empty() ? pc::mididrv::find_soundfont() : options_.soundfont;
        if (soundfont.empty()) {
            report(
                "no General MIDI soundfont found, so the sound is silent; install one (on "
                "Debian: apt-get install fluid-soundfont-gm) or name one with --soundfont");
            return nullptr;
        }
        try {
            auto synth =
                std::make_unique<pc::mididrv::OfflineSynth>(soundfont, render::kSampleRate);
            synth_ = synth.get();
            return synth;
        } catch (const std::runtime_error& e) {
            report(std::string(e.what()) + ", so the sound is silent");
            return nullptr;
        }
    }

    // Silence when no synthesizer plays.
    render::SoundSource sound_source() {
        if (!wav_ && !encoder_) return {};
        if (synth_ != nullptr)
            return [this](pc::sim::Time until) { return synth_->render_until(until); };
        return [this](pc::sim::Time until) {
            const std::uint64_t end = render::instants_before(until, render::kSampleRate);
            std::vector<float> quiet(2 * (end - silent_frames_));
            silent_frames_ = end;
            return quiet;
        };
    }

    const Options& options_;
    std::optional<render::TraceWriter> trace_;
    std::optional<render::WavWriter> wav_;
    std::optional<render::Encoder> encoder_;
    pc::sim::Machine machine_;
    std::optional<pc::mididrv::Resident> driver_;
    std::optional<render::Recorder> recorder_;
    std::optional<render::ProgressBar> progress_;
    pc::mididrv::OfflineSynth* synth_ = nullptr;
    std::uint64_t silent_frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // A video encoder that dies is reported through the failed write, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const render::Parsed parsed = render::parse_options(argc, argv);
    if (parsed.exit_status) return *parsed.exit_status;
    Run run(parsed.options);
    return run.execute();
}
