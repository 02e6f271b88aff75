// Fuzz target: a song read through an in-memory byte input, then played on the simulated PC
// into the resident MIDI driver. One pass answers every wait at once, so that every event of
// every track is decoded and routed, and takes no more machine time than its bytes can ask
// for; then the driver's loop plays on the real tick clock until a key ends it, and a last pass
// must end soon after a break, whatever the song is doing at that moment.
#include <cstdlib>
#include <memory>

#include "driver/driver.h"
#include "fuzz/support/heap_balance.h"
#include "fuzz/support/session.h"
#include "midi/reader.h"
#include "pc/core/machine.h"
#include "pc/keyboard.h"
#include "pc/mididrv/resident.h"
#include "player/play.h"
#include "sound/tick.h"
#include "sound/ultramid.h"

namespace {

constexpr std::uint64_t kKeyAfterMicroseconds = 1'000'000;
constexpr std::uint64_t kPassLimitMicroseconds = 10'000'000;
constexpr int kClockedPasses = 3;
// The most machine time one input byte can ask for: a note under running status is three bytes
// (a delta time of zero, the note, the velocity), sent as three driver calls.
constexpr std::uint64_t kMicrosecondsPerByte = pc::kDriverCallMicroseconds;
// What a pass takes whatever the song: the driver's opening and its closing (every channel
// reset).
constexpr std::uint64_t kPassOverheadMicroseconds = 100'000;
// The break comes after the pass's opening, into its first events; the pass must end this soon
// after it.
constexpr std::uint64_t kBreakAfterMicroseconds = 50'000;
constexpr std::uint64_t kBreakHeardMicroseconds = 200'000;

fuzz::Bytes g_input;
std::size_t g_position = 0;

int input_getc() {
    if (g_position >= g_input.size()) return -1;
    return g_input[g_position++];
}

// Routing slots that only check what the decoder hands them: a channel index and data bytes.
void check(int channel, int first, int second) {
    if (channel < 0 || channel > 15 || first < 0 || first > 255 || second < 0 || second > 255)
        fuzz::fail("a channel message out of range was routed");
}
template <void (*send)(int, int, int)>
void channel_message(int channel, int first, int second) {
    check(channel, first, second);
    send(channel, first, second);
}
template <void (*send)(int, int)>
void short_channel_message(int channel, int first) {
    check(channel, first, 0);
    send(channel, first);
}
int clock_reached(std::uint32_t) {
    return 0;
}

MidiLib* new_song() {
    g_position = 0;
    MidiLib* song = midilib_new(show_error);
    MidiSlots& s = song->slots;
    s.Mf_getc = input_getc;
    s.on_header = store_header;
    s.clock_reset = tick_reset;
    s.clock_tempo = tick_tempo;
    s.clock_wait = tick_wait;
    s.clock_start = tick_start;
    s.clock_stop = tick_stop;
    s.synth_reset = um_reset;
    s.synth_open = um_open;
    s.synth_close = um_close;
    s.synth_note_on = channel_message<um_note_on>;
    s.synth_note_off = channel_message<um_note_off>;
    s.synth_key_pressure = channel_message<um_key_pressure>;
    s.synth_control = channel_message<um_control>;
    s.synth_pitch_bend = channel_message<um_pitch_bend>;
    s.synth_program = short_channel_message<um_program>;
    s.synth_channel_pressure = short_channel_message<um_channel_pressure>;
    return song;
}

// Whether the reader loads the input without ending the program. The reader's fatal step
// releases nothing, as the program ends there: what it left is released here, and kept from the
// leak checker in case it could not all be found.
bool loads() {
    bool ended = false;
    fuzz::without_leak_checks([&] {
        fuzz::LeftBlocks left;
        {
            const fuzz::Session session;
            MidiLib* song = new_song();
            try {
                left.note([&] { mfread(song); });
            } catch (const pc::sim::ProgramExit&) {
                ended = true;
            }
            midilib_free(&song);
        }
        left.release_left();
    });
    return !ended;
}

void play_at_once(pc::sim::Machine& machine, MidiLib* song) {
    const WaitFn clock_wait = song->slots.clock_wait;
    song->slots.clock_wait = clock_reached;
    const pc::sim::Time start = machine.now();
    play_pass(song);
    song->slots.clock_wait = clock_wait;
    if (machine.now() - start >
        pc::sim::from_us(kPassOverheadMicroseconds + kMicrosecondsPerByte * g_input.size()))
        fuzz::fail("a pass took more machine time than its bytes can ask for");
}

void play_until_key(pc::sim::Machine& machine, MidiLib* song) {
    machine.set_time_limit(machine.now() + pc::sim::from_us(kPassLimitMicroseconds));
    machine.key_at(machine.now() + pc::sim::from_us(kKeyAfterMicroseconds));
    try {
        for (int pass = 0; pass < kClockedPasses && !pc::dos_key_waiting(); ++pass) play_pass(song);
    } catch (const pc::sim::ProgramExit&) {
        fuzz::fail("a pass did not end at the key");
    }
    while (pc::dos_key_waiting()) pc::dos_read_key();
}

void play_until_break(pc::sim::Machine& machine, MidiLib* song) {
    pc::dos_set_break_handler(on_break);
    pc::dos_set_break_checking(true);
    const pc::sim::Time at = machine.now() + pc::sim::from_us(kBreakAfterMicroseconds);
    machine.break_at(at);
    try {
        play_pass(song);
    } catch (const pc::sim::ProgramExit&) {
        fuzz::fail("a pass did not end at the break");
    }
    if (machine.now() > at + pc::sim::from_us(kBreakHeardMicroseconds))
        fuzz::fail("a pass went on long after a break");
}

// A whole run of a song that loads: load, passes, tear-down, with every block released.
void run() {
    const fuzz::HeapBalance balance;
    {
        fuzz::Session session;
        const pc::mididrv::Resident driver(std::make_unique<pc::mididrv::SilentOutput>(), {});
        MidiLib* song = new_song();
        mfread(song);
        play_at_once(session.machine(), song);
        play_until_key(session.machine(), song);
        play_until_break(session.machine(), song);
        midilib_free(&song);
    }
    balance.require_balanced("a run left heap blocks unreleased");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsetenv("PADSTAGE");
    g_input = fuzz::Bytes(data, size);
    if (loads()) run();
    return 0;
}
