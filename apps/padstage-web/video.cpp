#include "apps/padstage-web/video.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "apps/padstage-web/video_page.h"
#include "driver/base/state.h"
#include "driver/driver.h"
#include "pc/console.h"
#include "pc/mididrv/resident.h"
#include "pc/process.h"
#include "pc/sim/machine.h"
#include "pc/video.h"
#include "pc/web/page.h"
#include "pc/web/page_synth.h"
#include "render/timing/frame_times.h"
#include "render/timing/song_length.h"

namespace {

using pc::sim::Time;

// A run that would go on past this is ended (status 3), as padstage-render ends one.
constexpr Time kLongestRun = 3600 * pc::sim::kUnitsPerSecond;

// Hands the page each frame as it falls due, with whether the screen changed since the last,
// the program's messages and its end.
class FrameFeed final : public pc::sim::Observer {
  public:
    explicit FrameFeed(render::FrameRate fps) : fps_(fps) {}

    // The state seen until `to` is that of the step's start: frames before `to` show it.
    void on_advance(Time, Time to) override {
        const std::uint64_t due = render::instants_before(to, fps_) - frames_done_;
        if (due == 0) return;
        frames_done_ += due;
        const bool graphics = pc::video_mode() == pc::kMode320x200x256;
        page_video_frames(static_cast<int>(due), graphics ? 1 : 0, changed(graphics) ? 1 : 0,
                          pc::sim::to_us(to));
    }
    void on_console(Time, int handle, std::string_view text) override {
        page_console(handle, text.data(), text.size());
    }
    void on_exit(Time when, int status) override { page_video_exit(pc::sim::to_us(when), status); }

  private:
    bool changed(bool graphics) {
        std::vector<std::uint8_t> now(1 + pc::kDacBytes + pc::kVideoWindowBytes, 0);
        now[0] = graphics ? 1 : 0;
        if (graphics) {
            std::memcpy(now.data() + 1, pc::dac_registers(), pc::kDacBytes);
            std::memcpy(now.data() + 1 + pc::kDacBytes, pc::video_window(), pc::kVideoWindowBytes);
        }
        const bool differs = now != seen_;
        if (differs) seen_ = std::move(now);
        return differs;
    }

    render::FrameRate fps_;
    std::uint64_t frames_done_ = 0;
    std::vector<std::uint8_t> seen_;
};

}  // namespace

void make_video(int argc, char** argv) {
    render::FrameRate fps{std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10)};
    if (fps.num == 0 || fps.den == 0) fps = render::kVgaRefresh;
    static pc::sim::Machine machine;
    machine.set_time_limit(kLongestRun);
    page_machine_booted(pc::video_window(), pc::dac_registers());
    static FrameFeed feed(fps);
    machine.add_observer(&feed);
    pc::mididrv::Settings settings;
    settings.clock = [] { return machine.now(); };
    static pc::mididrv::Resident midi_driver([] { return std::make_unique<pc::web::PageSynth>(); },
                                             settings);
    // The song's tracks as the driver is handed them: the length of a pass, for the page's
    // progress. A song without tracks never ends a pass, so its key comes as the pass begins.
    static render::SongLength length;
    midi_driver.set_call_hook([](const pc::mididrv::Call& call) {
        if (!length.follow(call)) return;
        const std::optional<Time> pass = length.length(song_division);
        page_video_pass_length(pass ? pc::sim::to_us(*pass) : -1.0);
        if (length.track_calls() != 0) return;
        constexpr char kNoTracks[] =
            "The song has no tracks, so no pass of it ends: the video ends as it begins.\n";
        page_console(pc::kStderr, kNoTracks, sizeof kNoTracks - 1);
        machine.drop_keys_after_standard_rate();
        machine.key_at(machine.now());
    });
    machine.key_after_standard_rate(1);
    // The song and the band, without the mode's own words.
    std::vector<char*> args{argv[0]};
    for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    pc::dos_exit(program_main(static_cast<int>(args.size()) - 1, args.data()));
}
