/*
 * Runs the song once from its start: tracks are rewound, the synth opened, the stage shown if
 * graphics are off, and then waiting and dispatching alternate until no track plays or the wait
 * returns nonzero. The slots and the globals graphics_on, song_division and tracks_active steer
 * the pass.
 */
#include "player/play.h"

#include "driver/base/state.h"
#include "pads/pads.h"
#include "pc/video.h"
#include "picture/screen.h"
#include "player/decode.h"

namespace {

void rewind_tracks(MidiLib* song) {
    std::uint32_t earliest = NOTHING_PENDING;
    for (MidiTrack* track = song->tracks; track != nullptr; track = track->next) {
        track->cursor = track->data;
        track->consumed = 0;
        track->running_status = 0;
        // This has to come before track_varlen, which may end the track; set afterwards, it would
        // bring an ended track back.
        track->state = TRACK_PLAYING;
        track->time = track_varlen(track);
        if (track->time < earliest) earliest = track->time;
    }
    song->next_time = earliest;
}

}  // namespace

void show_stage() {
    graphics_on = 1;
    set_video_mode(pc::kMode320x200x256);
    show_background();
    pads_draw_all();
}

void play_pass(MidiLib* song) {
    const MidiSlots& slots = song->slots;
    rewind_tracks(song);
    if (slots.clock_tempo != nullptr && song_division < 0) slots.clock_tempo(0, song_division);
    if (slots.clock_wait == nullptr) return;
    if (slots.clock_reset != nullptr) slots.clock_reset();
    if (slots.synth_reset != nullptr) slots.synth_reset();
    if (slots.synth_open != nullptr && slots.synth_open(song) != 0) {
        // A failed open is still followed by a close, and neither the stage nor the clock is
        // started.
        if (slots.synth_close != nullptr) slots.synth_close();
        return;
    }
    if (graphics_on == 0) show_stage();
    if (slots.clock_start != nullptr) slots.clock_start();
    tracks_active = 1;
    while (tracks_active != 0) {
        if (slots.clock_wait(song->next_time) != 0) break;
        // The time goes by value because dispatch_due overwrites next_time while it still compares
        // against the old one.
        dispatch_due(song, song->next_time);
    }
    if (slots.clock_stop != nullptr) slots.clock_stop();
    if (slots.synth_close != nullptr) slots.synth_close();
}
