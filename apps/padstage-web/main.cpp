// padstage in a browser page: boots the page's PC, loads the resident MIDI driver with the
// page's synthesizer behind it, and runs the program with the arguments the page gives, or the
// kit's live session: --live [--record=FILE.mid] [BAND.stg], or a video of the song in machine
// time: --video FPS_NUM FPS_DEN SONG [BAND.stg] (see video.h).
#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "apps/padstage-web/live.h"
#include "apps/padstage-web/video.h"
#include "driver/driver.h"
#include "pads/layout.h"
#include "pc/mididrv/resident.h"
#include "pc/process.h"
#include "pc/sim/machine.h"
#include "pc/web/machine.h"
#include "pc/web/page.h"
#include "pc/web/page_synth.h"

int main(int argc, char** argv) {
    // Files are made as a shell would make them; the runtime starts with a umask of 0777, under
    // which a file made with its permissions (the kit's recording) could not be written.
    umask(022);
    if (argc > 3 && std::string_view(argv[1]) == "--video") make_video(argc, argv);
    pc::web::Machine machine;
    pc::mididrv::Settings settings;
    settings.clock = [&machine] { return machine.now(); };
    // Static, as the program ends through the machine's exit.
    static pc::mididrv::Resident midi_driver([] { return std::make_unique<pc::web::PageSynth>(); },
                                             settings);
    if (page_traces() != 0)
        midi_driver.set_call_hook([](const pc::mididrv::Call& call) {
            page_driver_call(pc::sim::to_us(call.time), call.function, call.byte);
        });
    if (argc > 1 && std::string_view(argv[1]) == "--live") {
        constexpr std::string_view kRecord = "--record=";
        const char* record = nullptr;
        int next = 2;
        if (argc > next && std::string_view(argv[next]).starts_with(kRecord))
            record = argv[next++] + kRecord.size();
        pc::dos_exit(play_live(machine, argc > next ? argv[next] : DEFAULT_LAYOUT, record));
    }
    pc::dos_exit(program_main(argc, argv));
}
