/*
 * Sends the driver's complete MIDI messages to a system MIDI port. open_port picks the port, opens
 * it and hands its handle to a PortOutput, which passes messages on through send. When no port
 * matches or RtMidi reports an error, a note goes to standard error and the caller gets a
 * SilentOutput. A port that fails later is not reopened: failed_ stays set and further messages
 * are dropped.
 */
#include <rtmidi/RtMidi.h>

#include <cstdio>

#include "pc/console.h"
#include "pc/core/machine.h"
#include "pc/mididrv/live/devices.h"
#include "pc/mididrv/live/ports.h"
#include "pc/mididrv/live/quiet.h"

namespace pc::mididrv {
namespace {

constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kAllNotesOff = 123;

class PortOutput final : public MessageOutput {
  public:
    explicit PortOutput(PortHandle<RtMidiOut> port) : port_(std::move(port)) {}

    // Some instruments ignore All Sound Off; All Notes Off reaches them too.
    void silence(Time) override {
        // Controllers act on one channel, so both messages go out on all 16. Channel 9, for
        // example, gets B9 78 00 and then B9 7B 00.
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            for (std::uint8_t controller : {kAllSoundOff, kAllNotesOff}) {
                const std::uint8_t off[3] = {static_cast<std::uint8_t>(kControlChange + channel),
                                             controller, 0};
                send(off);
            }
        }
    }

  protected:
    void message(Time, Message bytes) override { send(bytes); }

  private:
    // After the first failure the port is given up and the song plays on silently.
    void send(Message bytes) {
        // Tested before anything else, so a dead port costs one note on standard error rather than
        // one for each message.
        if (failed_) return;
        // Mutes std::cerr but not the C stream, so the fprintf below still shows.
        const MutedCerr muted;
        try {
            port_->sendMessage(bytes.data(), bytes.size());
        } catch (const RtMidiError& e) {
            std::fprintf(stderr, "%s: the MIDI port failed (%s); %s plays on silently.\n",
                         front_end().name.c_str(), shown_text(e.getMessage()).c_str(),
                         front_end().sound_of.c_str());
            failed_ = true;
        }
    }

    PortHandle<RtMidiOut> port_;
    bool failed_ = false;
};

void list_ports(RtMidiOut& out, const std::string& name) {
    // Left without a line end on purpose: one of the two endings below completes the line.
    std::fprintf(stderr, "%s: no MIDI port matches \"%s\", so %s plays silently.",
                 front_end().name.c_str(), shown_text(name).c_str(), front_end().sound_of.c_str());
    const std::vector<std::string> ports = port_names(out);
    if (ports.empty()) {
        std::fputs(" There are no MIDI output ports.\n", stderr);
        return;
    }
    std::fputs(" Choose one with PADSTAGE_MIDI=port:NUMBER or port:NAME:\n", stderr);
    // Numbered from 0, as match_port counts, so a number shown here can be given back as
    // port:NUMBER.
    for (std::size_t i = 0; i < ports.size(); ++i)
        std::fprintf(stderr, "  %zu: %s\n", i, shown_text(ports[i]).c_str());
}

}  // namespace

std::unique_ptr<Output> open_port(const std::string& name) {
    quiet_alsa();
    const MutedCerr muted;  // RtMidi prints each error before throwing it
    try {
        // The handle owns the port from here on, so the early return and a throw from openPort
        // both dispose of it through PortCloser.
        PortHandle<RtMidiOut> out(new RtMidiOut(midi_api(), "padstage"));
        const auto port = match_port(*out, name);
        if (!port) {
            list_ports(*out, name);
            return std::make_unique<SilentOutput>();
        }
        out->openPort(*port, "padstage");
        return std::make_unique<PortOutput>(std::move(out));
    } catch (const RtMidiError& e) {
        std::fprintf(stderr, "%s: the MIDI port could not be opened (%s), so %s plays silently.\n",
                     front_end().name.c_str(), shown_text(e.getMessage()).c_str(),
                     front_end().sound_of.c_str());
        return std::make_unique<SilentOutput>();
    }
}

}  // namespace pc::mididrv
