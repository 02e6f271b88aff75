// padstage-render: the whole program on the simulated PC, as fast as the processor allows,
// recording what a person would have seen and heard.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/padstage-render/options.h"
#include "driver/base/state.h"
#include "driver/driver.h"
#include "output_file/output_file.h"
#include "pc/console.h"
#include "pc/mididrv/fluid/soundfont.h"
#include "pc/mididrv/offline/background_synth.h"
#include "pc/mididrv/resident.h"
#include "pc/process.h"
#include "pc/sim/machine.h"
#include "render/files/overwrites.h"
#include "render/run/encoders_loader.h"
#include "render/run/output_thread.h"
#include "render/run/progress.h"
#include "render/run/recorder.h"
#include "render/run/stop_signals.h"
#include "render/run/trace.h"
#include "render/sound/recorded_sound.h"
#include "render/sound/wav_writer.h"
#include "render/timing/song_length.h"

namespace {

using render::Options;

constexpr int kSongUnreadable = 1;
constexpr int kBadUsage = 2;
constexpr int kOutputFailed = 4;

bool report(const std::string& message) {
    std::fprintf(stderr, "padstage-render: %s\n", pc::shown_text(message).c_str());
    return false;
}

// The run ends as the program ends it, through its exit, or early on a signal or a failed
// output; either way every output is completed or removed before the process ends.
class Run final : public pc::sim::Observer {
  public:
    explicit Run(const Options& options) : options_(options) {}

    // Returns only when an output could not be made.
    int execute() {
        // The soundfont is never an output, whether this run makes sound or not.
        const std::string soundfont =
            options_.soundfont.empty() ? pc::mididrv::find_soundfont() : options_.soundfont;
        const std::string clash =
            render::overwrite_problem(options_, render::run_inputs(options_, soundfont));
        if (!clash.empty()) {
            report(clash);
            return kBadUsage;
        }
        std::unique_ptr<pc::mididrv::Output> synth;
        if (synthesized() && !(synth = open_synth(soundfont))) return kOutputFailed;
        if (!open_outputs()) return kOutputFailed;
        machine_.set_console_passthrough(true);
        machine_.set_time_limit(options_.limit);
        if (options_.passes > 0) machine_.key_after_standard_rate(options_.passes);
        // A program busy sending a burst of messages sees a key only when the burst has gone
        // out; a break it hears at its next driver call, and ends the same way.
        if (options_.until) {
            machine_.key_at(*options_.until);
            machine_.break_at(*options_.until);
        }
        install_driver(std::move(synth));
        driver_->set_call_hook([this](const pc::mididrv::Call& call) { look_at_song(call); });
        recorder_.emplace(sound_, outputs_ ? &*outputs_ : nullptr, options_.fps, options_.snapshots,
                          render::output_size(options_), encoders_, options_.alpha);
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

    // The recorder has taken what comes before `to`.
    void on_advance(pc::sim::Time, pc::sim::Time to) override {
        if (render::stop_signal() != 0) stop(to);
        if (recorder_->failed() || (trace_ && !trace_->ok())) {
            end(to);
            std::exit(kOutputFailed);
        }
    }

    // The song's start, where the user's recording begins.
    void on_timer_programmed(pc::sim::Time when, std::uint32_t divisor) override {
        if (recording_ && divisor != pc::kStandardTimerDivisor) recording_->song_started(when);
    }

    // A song that could not be read ends the program before anything is played: no empty
    // files are left. After a run that played, the sound rings out.
    void on_exit(pc::sim::Time when, int status) override {
        if (recording_) recording_->settle();
        pc::sim::Time ends = when;
        if (status == 0)
            ends =
                recorder_->ring_out(when, options_.tail, [] { return render::stop_signal() == 0; });
        if (render::stop_signal() != 0) stop(ends);
        const bool ended = end(ends, status != kSongUnreadable);
        if (render::stop_signal() != 0) stopped(ends, ended);
        if (!ended) std::exit(kOutputFailed);
    }

  private:
    // The sound comes from the synthesizer unless the user's recording is given.
    [[nodiscard]] bool synthesized() const { return wants_sound() && options_.audio_path.empty(); }

    [[nodiscard]] bool wants_sound() const {
        return (!options_.video_path.empty() && !options_.no_audio) || !options_.sound_path.empty();
    }

    // An ending signal: every output ends at `when`.
    [[noreturn]] void stop(pc::sim::Time when) { stopped(when, end(when)); }

    // Completes every output; false when one failed (with a message printed).
    bool end(pc::sim::Time when, bool keep = true) {
        if (recording_) recording_->settle();
        bool ok = true;
        if (trace_ && !trace_->close())
            ok = report("cannot write " + options_.trace_path + ": " +
                        std::strerror(trace_->error()));
        else if (trace_ && trace_->stalled())
            report(options_.trace_path + ": its reader took no more, so it ends there");
        trace_.reset();
        if (progress_) progress_->finish();
        ok = recorder_->finish(when, keep, [this](bool done) { finishing(done); }) && ok;
        if (cut_short_ && outputs_ && outputs_->wants_frames())
            video_kept_ = seconds_of_frames(outputs_->frames_written());
        return ok;
    }

    // Ends the process after a stop signal, saying where the outputs end.
    [[noreturn]] void stopped(pc::sim::Time when, bool ended) const {
        const int signal = render::stop_signal();
        char text[160];
        const int n = std::snprintf(text, sizeof text, "stopped by %s; the outputs end at %.3f s",
                                    render::stop_signal_name(signal), pc::sim::to_us(when) / 1e6);
        if (cut_short_ && n > 0 && n < static_cast<int>(sizeof text))
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                          ", the video at %.3f s (finishing was cut short)", video_kept_);
        report(text);
        std::exit(ended ? 128 + signal : kOutputFailed);
    }

    // While the outputs are completed: a second stop signal cuts their finishing short.
    void finishing(bool done) {
        if (render::stop_waited_out()) outputs_->stop_waiting_for_readers();
        if (done) {
            if (progress_) progress_->finish();
            return;
        }
        if (!cut_short_ && render::stop_at_once()) {
            cut_short_ = true;
            outputs_->cut_short();
        }
        if (!progress_) return;
        std::optional<double> left;
        if (outputs_->wants_frames()) left = seconds_of_frames(outputs_->frames_left());
        progress_->finishing(left);
    }

    [[nodiscard]] double seconds_of_frames(std::uint64_t frames) const {
        return static_cast<double>(frames) * static_cast<double>(options_.fps.den) /
               static_cast<double>(options_.fps.num);
    }

    // The first output that only the encoders' module can make; empty when there is none.
    [[nodiscard]] std::string encoded_output() const {
        if (!options_.video_path.empty()) return options_.video_path;
        // A WAV file needs the module only to decode the user's sound for it.
        if (!options_.sound_path.empty() &&
            (!options_.sound_path.ends_with(".wav") || !options_.audio_path.empty()))
            return options_.sound_path;
        if (!options_.frames_path.empty()) return options_.frames_path;
        if (!options_.snapshots.empty()) return options_.snapshots.front().path;
        return {};
    }

    // Every output is made before the run, so that what cannot be made is known at once.
    bool open_outputs() {
        remove_leftovers();
        const std::string encoded = encoded_output();
        if (!encoded.empty() && (encoders_ = loader_.get()) == nullptr)
            return report("cannot write " + encoded + ": " + loader_.error());
        if (!options_.audio_path.empty() && !open_recording()) return false;
        for (const render::Snapshot& s : options_.snapshots) {
            std::filesystem::path folder = std::filesystem::path(s.path).parent_path();
            if (folder.empty()) folder = ".";
            if (access(folder.c_str(), W_OK | X_OK) != 0)
                return report("cannot write " + s.path + ": " + std::strerror(errno));
        }
        if (!options_.trace_path.empty()) {
            trace_.emplace(options_.trace_path, [] { return !render::stop_waited_out(); });
            if (!trace_->ok())
                return report("cannot write " + options_.trace_path + ": " +
                              std::strerror(trace_->error()));
        }
        std::vector<std::unique_ptr<render::Sink>> sinks;
        auto add = [&](std::unique_ptr<render::Sink> sink) {
            if (!sink->open()) return abandon(sinks, *sink);
            sinks.push_back(std::move(sink));
            return true;
        };
        const render::FrameSize size = render::output_size(options_);
        std::unique_ptr<render::Sink> sound;
        if (options_.sound_path.ends_with(".wav"))
            sound = std::make_unique<render::WavWriter>(options_.sound_path, render::kSampleRate);
        else if (!options_.sound_path.empty())
            sound = encoders_->media_file(media_settings(options_.sound_path));
        if (sound && !add(std::move(sound))) return false;
        if (!options_.video_path.empty() &&
            !add(encoders_->media_file(media_settings(options_.video_path))))
            return false;
        if (!options_.frames_path.empty() &&
            !add(encoders_->frame_sequence(options_.frames_path, size)))
            return false;
        if (!sinks.empty())
            outputs_.emplace(std::move(sinks), [] { return render::stop_signal() != 0; });
        return true;
    }

    // What renders that were killed left beside this run's outputs: unfinished files, which
    // a render made again replaces.
    void remove_leftovers() const {
        std::vector<std::string> outputs = {options_.video_path, options_.sound_path,
                                            options_.trace_path};
        for (const render::Snapshot& s : options_.snapshots) outputs.push_back(s.path);
        for (const std::string& path : outputs) {
            if (path.empty()) continue;
            for (const std::string& left : output::leftovers(path))
                if (::unlink(left.c_str()) == 0)
                    report("removed " + left + ", the unfinished " + path +
                           " of a render that was killed");
        }
    }

    [[nodiscard]] render::MediaSettings media_settings(const std::string& path) const {
        render::MediaSettings m;
        m.path = path;
        m.size = render::output_size(options_);
        m.fps = options_.fps;
        m.sample_rate = render::kSampleRate;
        m.lossless_audio = options_.lossless_audio && path == options_.video_path;
        m.yuv444 = options_.yuv444;
        m.sound = !options_.no_audio;
        m.alpha = options_.alpha;
        m.quality = options_.quality;
        m.processors = options_.processors;
        return m;
    }

    bool open_recording() {
        std::string error;
        std::unique_ptr<render::SoundReader> reader =
            encoders_->read_sound(options_.audio_path, render::kSampleRate, error,
                                  [] { return !render::stop_waited_out(); });
        if (!reader) return report(error);
        recording_.emplace(std::move(reader), options_.audio_offset);
        sound_ = [this](pc::sim::Time until, bool) { return recording_->until(until); };
        return true;
    }

    // Removes the outputs already made when another cannot be.
    bool abandon(std::vector<std::unique_ptr<render::Sink>>& made, render::Sink& failed) {
        failed.discard();
        for (auto& s : made) s->discard();
        trace_.reset();
        return report(failed.error());
    }

    // The song's tracks as the driver is handed them: how long a pass lasts, for the progress
    // line. A song without tracks never ends a pass (the program waits for a key), so a run
    // that is to end with a pass gets its key as the first pass begins.
    void look_at_song(const pc::mididrv::Call& call) {
        if (!song_length_.follow(call)) return;
        if (progress_) progress_->estimate_pass(song_length_.length(song_division));
        if (song_length_.track_calls() != 0 || options_.passes == 0 || options_.until) return;
        report(
            "the song has no tracks, so no pass of it ends; the key is pressed as the first "
            "begins (--until=SEC shows the band for longer)");
        machine_.drop_keys_after_standard_rate();
        machine_.key_at(machine_.now());
    }

    void install_driver(std::unique_ptr<pc::mididrv::Output> output) {
        pc::mididrv::Settings settings;
        settings.clock = [this] { return machine_.now(); };
        if (!output) output = std::make_unique<pc::mididrv::SilentOutput>();
        driver_.emplace(std::move(output), std::move(settings));
    }

    // The synthesizer for the sound; without a soundfont no sound can be made.
    std::unique_ptr<pc::mididrv::Output> open_synth(const std::string& soundfont) {
        auto refuse = [](const std::string& why) {
            report(why);
            return nullptr;
        };
        if (soundfont.empty())
            return refuse(
                "no General MIDI soundfont found for the sound; install one (on Debian: apt-get "
                "install fluid-soundfont-gm) or name one with --soundfont");
        try {
            auto synth = std::make_unique<pc::mididrv::BackgroundSynth>(
                soundfont, render::kSampleRate, options_.threads);
            sound_ = [s = synth.get()](pc::sim::Time until, bool all) {
                return all ? s->render_until(until) : s->take(until);
            };
            return synth;
        } catch (const std::runtime_error& e) {
            return refuse(std::string(e.what()) + "; name a General MIDI .sf2 file");
        }
    }

    const Options& options_;
    // First, so that it goes last: whatever the encoders made must be gone before them.
    render::EncodersLoader loader_;
    const render::Encoders* encoders_ = nullptr;  // loaded when an output needs them
    std::optional<render::TraceWriter> trace_;
    std::optional<render::OutputThread> outputs_;
    pc::sim::Machine machine_;
    std::optional<pc::mididrv::Resident> driver_;
    std::optional<render::Recorder> recorder_;
    std::optional<render::ProgressBar> progress_;
    render::SoundSource sound_;  // from the synthesizer or the user's recording, when there is one
    std::optional<render::RecordedSound> recording_;  // the user's own sound, with --audio
    render::SongLength song_length_;
    bool cut_short_ = false;
    double video_kept_ = 0;  // seconds of video, when finishing was cut short
};

}  // namespace

namespace {

// Blocks of 4 MiB and more (an encoder's buffers at large sizes, the pictures for it) are mapped
// and given back as they are freed. Left to glibc, the limit rises with each such block freed,
// and every encoder a piece opens and closes leaves its memory resident in the heaps: a whole
// song at 3840 x 2160 then peaked at half a gigabyte, against 300 MB this way, at the same speed.
constexpr int kLeastMappedBlock = 4 << 20;

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, kLeastMappedBlock);
    pc::set_front_end({.name = "padstage-render", .title = "padstage-render"});
    // The band's folder, of any length, is drive D: for the program's short paths.
    pc::mount_folder_variable("PADSTAGE", 'D');
    // Every ending signal asks for the run's end with its outputs completed, not the
    // process's end: the outputs are files to finish.
    render::catch_stop_signals();
    const render::Parsed parsed = render::parse_options(argc, argv);
    if (parsed.exit_status) return *parsed.exit_status;
    Run run(parsed.options);
    return run.execute();
}
