/*
 * Turns two environment variables into a resident driver's settings and a deferred way to open its
 * output. The vector is parsed at once, while the output value is captured as text and matched
 * against a table only when the opener runs. Bad values never stop the program: the vector falls
 * back to its default and the output to silence, each with a message on standard error.
 */
#include "pc/mididrv/live/environment.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/console.h"
#include "pc/core/machine.h"
#include "pc/mididrv/live/devices.h"

namespace pc::mididrv {
namespace {

using Opener = std::unique_ptr<Output> (*)(const std::string& argument);

std::unique_ptr<Output> open_default_synth(const std::string&) {
    // An empty name makes open_synth search for a soundfont itself.
    return open_synth({});
}

// The outputs by the value that names them; an argument follows a colon.
struct Choice {
    std::string_view name;
    // Part of the match, so "synth" and "synth:FILE.sf2" reach different rows.
    bool takes_argument;
    Opener open;
};
constexpr Choice kChoices[] = {
    {"synth", false, open_default_synth},
    {"synth", true, open_synth},
    {"port", true, open_port},
};

std::unique_ptr<Output> open_output(const std::string& value) {
    // Only the first colon splits: "port:A:1" gives "port" and "A:1". Without a colon the whole
    // value is the name.
    const std::size_t colon = value.find(':');
    const std::string_view name = std::string_view(value).substr(0, colon);
    const bool has_argument = colon != std::string::npos;
    const std::string argument = has_argument ? value.substr(colon + 1) : "";
    for (const Choice& choice : kChoices) {
        // "synth:" with nothing after the colon matches no row and ends in the message below.
        if (choice.name == name && choice.takes_argument == has_argument &&
            (!has_argument || !argument.empty()))
            return choice.open(argument);
    }
    std::fprintf(stderr,
                 "%s: PADSTAGE_MIDI=%s is not understood, so %s plays silently. Use "
                 "synth, synth:FILE.sf2, port:NAME, port:NUMBER or none.\n",
                 front_end().name.c_str(), shown_text(value).c_str(), front_end().sound_of.c_str());
    return std::make_unique<SilentOutput>();
}

// The vector PADSTAGE_MIDI_VECTOR names; for a bad value the default, with `note` saying so.
std::uint8_t vector_from(const char* text, std::string& note) {
    if (text == nullptr || *text == '\0') return kDefaultVector;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    // Parsing must reach the end of the text, so "7A" is accepted, while "7G" stops at the G and
    // "90" is out of range.
    if (*end == '\0' && value >= kFirstVector && value <= kLastVector)
        return static_cast<std::uint8_t>(value);
    // Two hex digits and the terminator.
    char fallback[3];
    std::snprintf(fallback, sizeof fallback, "%02X", kDefaultVector);
    note = front_end().name + ": PADSTAGE_MIDI_VECTOR=" + shown_text(text) +
           " is not a vector from 78 to 7F (hex); the MIDI driver uses " + fallback + ".\n";
    return kDefaultVector;
}

Settings settings_with_note(Clock clock, std::string& note) {
    Settings settings;
    settings.vector = vector_from(std::getenv("PADSTAGE_MIDI_VECTOR"), note);
    settings.clock = std::move(clock);
    return settings;
}

}  // namespace

Settings settings_from_environment(Clock clock) {
    std::string note;
    Settings settings = settings_with_note(std::move(clock), note);
    // Printed immediately, unlike in install_from_environment; an empty note prints nothing.
    std::fputs(note.c_str(), stderr);
    return settings;
}

std::optional<Resident> install_from_environment(Clock clock) {
    const char* midi = std::getenv("PADSTAGE_MIDI");
    // An empty variable counts as unset.
    const std::string value = (midi == nullptr || *midi == '\0') ? "synth" : midi;
    if (value == "none") return std::nullopt;
    std::string note;
    // Must run before the opener is made, since it fills the note that the opener copies. The
    // captures are by value because the opener outlives this call.
    Settings settings = settings_with_note(std::move(clock), note);
    // Every note about the environment waits, like the device, until the driver is first used.
    OutputOpener open = [value, note] {
        std::fputs(note.c_str(), stderr);
        return open_output(value);
    };
    return Resident(std::move(open), std::move(settings));
}

}  // namespace pc::mididrv
