/*
 * Runs a kit session on the page's MIDI input and prints its report. The input and the optional
 * recording are made before the session, which is handed both, and outlive it. Only when the
 * session is gone is the report printed and the recording finished.
 */
#include "apps/padstage-web/live.h"

#include <array>
#include <exception>
#include <optional>
#include <string>

#include "kit/session.h"
#include "pc/console.h"
#include "pc/web/page.h"

namespace {

// Longer messages (system exclusive) are not channel messages, which alone the session plays.
constexpr std::size_t kMostMessageBytes = 256;

class PageInput final : public kit::MessageSource {
  public:
    std::vector<kit::Arrival> take() override {
        std::vector<kit::Arrival> arrived;
        std::array<std::uint8_t, kMostMessageBytes> bytes{};
        double ms = 0;
        // Drains the page's queue until a call returns 0; each call's n bytes become one arrival.
        // The page's milliseconds are counted from the epoch of kit::Clock, so 1500.5 ms becomes
        // the time point 1.5005 s after it.
        for (std::size_t n; (n = page_take_midi_in(bytes.data(), bytes.size(), &ms)) != 0;) {
            const auto since_start = std::chrono::duration<double, std::milli>(ms);
            arrived.push_back({kit::Clock::time_point(
                                   std::chrono::duration_cast<kit::Clock::duration>(since_start)),
                               {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}});
        }
        return arrived;
    }
};

void say(int handle, const std::string& text) {
    pc::dos_write(handle, text.data(), text.size());
}

}  // namespace

int play_live(pc::web::Machine& machine, const char* band, const char* record_path) {
    PageInput input;
    std::optional<kit::SessionRecording> recording;
    std::string report;
    if (record_path != nullptr) recording.emplace(record_path);
    say(pc::kStdout,
        "padstage-kit: listening on the page's MIDI input, pads and keys; Escape ends it\n");
    {
        // The inner block ends the session before recording->finish below; the report is copied
        // out first.
        kit::Session session(
            [&machine](kit::FrameHook hook) { machine.set_frame_hook(std::move(hook)); }, input,
            recording ? &*recording : nullptr, nullptr);
        session.run(band);
        report = session.report();
    }
    say(pc::kStderr, "padstage-kit: " + report + "\n");
    if (recording) recording->finish(kit::Clock::now());
    return 0;
}
