// Fuzz target: a song read through an in-memory byte input, then played on the simulated PC.
// One pass answers every wait at once, so that every event of every track is decoded and
// routed; then the driver's loop plays on the real tick clock until a key ends it.
#include <cstdlib>

#include "driver/driver.h"
#include "fuzz/support/heap_balance.h"
#include "fuzz/support/session.h"
#include "midi/reader.h"
#include "pc/keyboard.h"
#include "player/play.h"
#include "sound/tick.h"

namespace {

constexpr std::uint64_t kKeyAfterMicroseconds = 1'000'000;
constexpr std::uint64_t kPassLimitMicroseconds = 10'000'000;
constexpr int kClockedPasses = 3;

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
void channel_message(int channel, int first, int second) {
    check(channel, first, second);
}
void short_channel_message(int channel, int first) {
    check(channel, first, 0);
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
    s.synth_note_on = s.synth_note_off = s.synth_key_pressure = channel_message;
    s.synth_control = s.synth_pitch_bend = channel_message;
    s.synth_program = s.synth_channel_pressure = short_channel_message;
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

void play_at_once(MidiLib* song) {
    const WaitFn clock_wait = song->slots.clock_wait;
    song->slots.clock_wait = clock_reached;
    play_pass(song);
    song->slots.clock_wait = clock_wait;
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

// A whole run of a song that loads: load, passes, tear-down, with every block released.
void run() {
    const fuzz::HeapBalance balance;
    {
        fuzz::Session session;
        MidiLib* song = new_song();
        mfread(song);
        play_at_once(song);
        play_until_key(session.machine(), song);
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
