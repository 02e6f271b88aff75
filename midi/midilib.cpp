/*
 * Creates and releases the song object and its track list. The list owns each track and its data,
 * both released with std::free.
 */
#include "midi/midilib.h"

#include <cstdlib>

#include "pc/process.h"

MidiLib* midilib_new(ErrorFn on_error) {
    // Zeroed memory leaves every slot null and the track list empty.
    auto* song = static_cast<MidiLib*>(std::calloc(1, sizeof(MidiLib)));
    if (song == nullptr) {
        if (on_error != nullptr) on_error("Couldn't initialize midi library - out of memory\n");
        pc::dos_exit(1);
    }
    song->slots.on_error = on_error;
    return song;
}

void free_tracks(MidiLib* song) {
    if (song == nullptr) return;
    while (song->tracks != nullptr) {
        MidiTrack* head = song->tracks;
        song->tracks = head->next;
        std::free(head->data);
        std::free(head);
    }
    song->tail = nullptr;
}

void midilib_free(MidiLib** song) {
    if (*song == nullptr) return;
    free_tracks(*song);
    std::free(*song);
    *song = nullptr;
}

// The track's next must already be null, since it isn't set here and free_tracks follows it.
void append_track(MidiLib* song, MidiTrack* track) {
    if (song->tracks == nullptr) {
        song->tracks = track;
    } else {
        song->tail->next = track;
    }
    song->tail = track;
}
