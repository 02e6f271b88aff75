// padstage-kit: the band of padstage played live from a MIDI input, on this computer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "apps/padstage-kit/midi_input.h"
#include "apps/padstage-kit/options.h"
#include "command_line/reader.h"
#include "kit/kept_takes.h"
#include "kit/recording.h"
#include "kit/session.h"
#include "output_file/output_file.h"
#include "pc/console.h"
#include "pc/host/machine.h"
#include "pc/mididrv/live/environment.h"

namespace {

int list_inputs() {
    const std::vector<std::string> names = kit::MidiInput::list();
    if (names.empty()) std::puts("There are no MIDI input ports.");
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("%zu: %s\n", i, pc::shown_text(names[i]).c_str());
    return command_line::flush_answer("padstage-kit");
}

void say(const std::string& line) {
    std::fprintf(stderr, "padstage-kit: %s\n", pc::shown_text(line).c_str());
}

// What an earlier session that was killed left under the names this one writes.
void keep_killed_sessions(const kit::Options& options) {
    const std::pair<const std::string&, const char*> files[] = {
        {options.record_path, "a recording"}, {options.trace_path, "a trace"}};
    for (const auto& [path, what] : files)
        if (!path.empty())
            for (const std::string& line : kit::keep_killed_sessions(path, what)) say(line);
}

// Completes both files, the trace even when the recording cannot be; throws
// std::runtime_error naming every file that could not be written whole.
void complete(std::optional<kit::SessionRecording>& recording, std::optional<output::File>& trace,
              kit::Clock::time_point ended) {
    std::string failed;
    try {
        if (recording) recording->finish(ended);
    } catch (const std::runtime_error& e) {
        failed = e.what();
    }
    if (trace && !trace->commit()) {
        const std::string why = trace->path() + ": " + std::strerror(errno);
        if (failed.empty()) throw std::runtime_error(why);
        say(failed);
        failed = why;
    }
    if (!failed.empty()) throw std::runtime_error(failed);
}

int play_live(const kit::Options& options) {
    std::optional<kit::SessionRecording> recording;
    std::optional<output::File> trace;
    std::string report;
    kit::Clock::time_point ended;
    {
        // Every ending signal (a hang-up, a kill's SIGTERM, SIGQUIT) ends the session as Ctrl-C
        // does, unlike padstage's, which end the process: the recording and the trace are
        // completed.
        pc::host::Machine machine(pc::host::Endings::as_break);
        auto midi_driver = pc::mididrv::install_from_environment();
        // The output is chosen before the kit's own input exists, so that it can never be that
        // port: every message would come back and go out again without end.
        if (midi_driver) static_cast<void>(midi_driver->output());
        kit::MidiInput input(options.input);
        keep_killed_sessions(options);
        if (!options.record_path.empty()) recording.emplace(options.record_path);
        if (!options.trace_path.empty()) trace.emplace(options.trace_path);
        std::printf("padstage-kit: listening on %s; a key, Ctrl-C or closing the window ends it\n",
                    pc::shown_text(input.description()).c_str());
        std::fflush(stdout);
        kit::Session session([&machine](kit::FrameHook hook) { machine.set_frame_hook(hook); },
                             input, recording ? &*recording : nullptr,
                             trace ? trace->stream() : nullptr);
        session.run(options.band.c_str());
        ended = kit::Clock::now();
        report = session.report();
    }
    std::fprintf(stderr, "padstage-kit: %s\n", report.c_str());
    complete(recording, trace, ended);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const kit::Parsed parsed = kit::parse_options(argc, argv);
    if (parsed.exit_status) return *parsed.exit_status;
    pc::set_front_end({"padstage-kit", "the kit", "padstage-kit - a key ends it"});
    // The band's folder, of any length, is drive D: for the program's short paths.
    pc::mount_folder_variable("PADSTAGE", 'D');
    try {
        return parsed.options.list_inputs ? list_inputs() : play_live(parsed.options);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "padstage-kit: %s\n", pc::shown_text(e.what()).c_str());
        return 1;
    }
}
