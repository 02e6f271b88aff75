/*
 * Runs the reader in-process and gathers the results in a Loaded record. load_bytes and load_file
 * choose where bytes come from; load then fills the slots, runs mfread, catches a program exit and
 * copies the track list before freeing it. The slot functions take no context argument, so input,
 * position and header list are globals, and only one load can run at a time.
 */
#include "song_loading.h"

#include "driver/base/state.h"
#include "driver/driver.h"
#include "midi/reader.h"
#include "pc/files.h"
#include "pc/sim/machine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace song_loading {
namespace {

const Bytes* g_input = nullptr;
std::size_t g_position = 0;
std::vector<HeaderCall>* g_headers = nullptr;

int vector_getc() {
    if (g_position >= g_input->size()) return -1;
    // A byte comes back as 0 to 255, so 0xFF in a song is not mistaken for the -1 that ends the
    // input.
    return (*g_input)[g_position++];
}

void record_header(std::uint16_t format, std::uint16_t track_count, std::int16_t division) {
    g_headers->push_back({format, track_count, division, g_position});
}

void run_reader(MidiLib* song, Ending ending) {
#if defined(__SANITIZE_ADDRESS__)
    if (ending == Ending::MayEnd) {
        __lsan::ScopedDisabler unreleased_at_exit;
        mfread(song);
        return;
    }
#endif
    (void)ending;
    mfread(song);
}

Loaded load(pc::sim::Machine& machine, GetcFn input, Ending ending) {
    machine.set_throw_on_exit(true);
    Loaded result;
    g_headers = &result.headers;
    MidiLib* song = midilib_new(show_error);
    song->slots.Mf_getc = input;
    song->slots.on_header = record_header;
    try {
        run_reader(song, ending);
    } catch (const pc::sim::ProgramExit& exit) {
        result.exit_status = exit.status;
    }
    for (const MidiTrack* t = song->tracks; t != nullptr; t = t->next) {
        result.tracks.emplace_back(t->data, t->data + t->length);
        // Passes for every node but the last, which must be the one that tail points to.
        const bool last_is_tail = t->next != nullptr || song->tail == t;
        result.records_as_loaded = result.records_as_loaded && t->cursor == t->data &&
                                   t->time == 0 && t->state == TRACK_LOADED && last_is_tail;
    }
    midilib_free(&song);
    result.out = machine.stdout_text();
    // The list belongs to this function's result, so the pointer is dropped before returning.
    g_headers = nullptr;
    return result;
}

}  // namespace

Loaded load_bytes(const Bytes& input, Ending ending) {
    pc::sim::Machine machine;
    g_input = &input;
    g_position = 0;
    Loaded result = load(machine, vector_getc, ending);
    result.bytes_read = g_position;
    g_input = nullptr;
    return result;
}

Loaded load_file(const std::string& path, Ending ending) {
    pc::sim::Machine machine;
    song_file = pc::dos_open(path.c_str(), "rb");
    if (song_file == nullptr) {
        // A failed open shows only in the text: exit_status stays unset and there are no tracks.
        Loaded failed;
        failed.out = "cannot open " + path;
        return failed;
    }
    Loaded result = load(machine, song_getc, ending);
    std::fclose(song_file);
    song_file = nullptr;
    return result;
}

}  // namespace song_loading
