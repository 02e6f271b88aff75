/*
 * Decodes track bytes as their time comes and turns them into calls on the song's slots.
 * dispatch_due walks the track list, handle_event decodes one event, and route_message passes a
 * channel message on. Bytes are taken through track_getc, which ends the track when they run out,
 * and the reading loops stop on that. After an event track_advance reads the next delta time and
 * lowers next_time to it where it is earlier; play_pass waits for next_time before it calls again.
 */
#include "player/decode.h"

#include "driver/base/state.h"

// Data bytes of a channel message by the status's high nibble; 0 for anything else.
const std::uint16_t status_data_bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};

namespace {

constexpr std::uint8_t STATUS_SYSEX = 0xF0;
constexpr std::uint8_t STATUS_SYSEX_CONTINUED = 0xF7;
constexpr std::uint8_t STATUS_META = 0xFF;
constexpr std::uint8_t META_SET_TEMPO = 0x51;
constexpr std::uint32_t TEMPO_BYTES = 3;

// Reads past `count` bytes. A count longer than the rest of the track ends the track at its
// last byte instead of spinning through bytes that are not there.
void track_skip(MidiTrack* track, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && track->state == TRACK_PLAYING; ++i) track_getc(track);
}

void read_meta(MidiLib* song, MidiTrack* track) {
    const int type = track_getc(track);
    const std::uint32_t length = track_varlen(track);
    // Other types, end-of-track included, are only read past; the track ends when its bytes run
    // out.
    if (type != META_SET_TEMPO) {
        track_skip(track, length);
        return;
    }
    // Three bytes, high byte first: 07 A1 20 gives 500000 microseconds a quarter note.
    std::uint32_t tempo = 0;
    for (std::uint32_t i = 0; i < TEMPO_BYTES; ++i)
        tempo = (tempo << 8) | static_cast<std::uint32_t>(track_getc(track));
    // The cursor must stand just past the event, where the next delta time begins.
    if (length > TEMPO_BYTES) track_skip(track, length - TEMPO_BYTES);
    song->slots.clock_tempo(tempo, song_division);
}

void handle_event(MidiLib* song, MidiTrack* track) {
    // The last delta time may have used up the track, and the look at *cursor below does not check
    // the length.
    if (track->consumed >= track->length) {
        track->state = TRACK_ENDED;
        return;
    }
    // A byte without the high bit is already data, so the track's last status applies again and
    // the byte is left unread. At the start that status is 0, which falls through to the last
    // branch and ends the track.
    std::uint8_t status = track->running_status;
    if (*track->cursor & 0x80) {
        status = static_cast<std::uint8_t>(track_getc(track));
        track->running_status = status;
    }
    const std::uint16_t data_bytes = status_data_bytes[status >> 4];
    if (data_bytes != 0) {
        // Two statements keep the bytes in order, since C++ leaves the order of call arguments
        // open.
        const int first = track_getc(track);
        const int second = data_bytes == 2 ? track_getc(track) : 0;
        route_message(song, status, first, second);
    } else if (status == STATUS_SYSEX || status == STATUS_SYSEX_CONTINUED) {
        track_skip(track, track_varlen(track));
    } else if (status == STATUS_META) {
        read_meta(song, track);
    } else {
        // The length of any other status is not known here, so the next event could not be found.
        track->state = TRACK_ENDED;
    }
}

}  // namespace

void dispatch_due(MidiLib* song, std::uint32_t song_time) {
    if (song->next_time > song_time) return;
    // The earliest time is built anew: track_advance lowers it for tracks that had events, the
    // line after the loop for those that had none. With tracks at 0 and 96 and the first moving on
    // to 48, the next pass is due at 48.
    song->next_time = NOTHING_PENDING;
    std::uint16_t still_playing = 0;
    for (MidiTrack* track = song->tracks; track != nullptr; track = track->next) {
        bool handled = false;
        // A break asks the pass to stop: the rest of a burst of events is not sent.
        while (track->state == TRACK_PLAYING && track->time <= song_time && stop_requested == 0) {
            handle_event(song, track);
            handled = true;
            track_advance(song, track);
        }
        if (track->state != TRACK_PLAYING) continue;
        if (!handled && track->time < song->next_time) song->next_time = track->time;
        still_playing = 1;
    }
    tracks_active = still_playing;
}

// The low nibble is the channel: 0x93, 60, 100 becomes synth_note_on(3, 60, 100). Program change
// and channel pressure have one data byte, so `second` is not passed on.
void route_message(MidiLib* song, std::uint8_t status, int first, int second) {
    const int channel = status & 0x0F;
    const MidiSlots& slots = song->slots;
    switch (status >> 4) {
        case 0x8:
            slots.synth_note_off(channel, first, second);
            break;
        case 0x9:
            slots.synth_note_on(channel, first, second);
            break;
        case 0xA:
            slots.synth_key_pressure(channel, first, second);
            break;
        case 0xB:
            slots.synth_control(channel, first, second);
            break;
        case 0xC:
            slots.synth_program(channel, first);
            break;
        case 0xD:
            slots.synth_channel_pressure(channel, first);
            break;
        case 0xE:
            slots.synth_pitch_bend(channel, first, second);
            break;
        default:
            break;
    }
}

int track_getc(MidiTrack* track) {
    if (track->consumed < track->length) {
        ++track->consumed;
        return *track->cursor++;
    }
    track->state = TRACK_ENDED;
    return 0;
}

// Seven bits a byte, high bits first, the top bit meaning that more follow: 81 48 gives 1 * 128 +
// 72 = 200. The 0 that track_getc returns at the end of the track also ends this loop.
std::uint32_t track_varlen(MidiTrack* track) {
    std::uint32_t value = 0;
    int c = 0;
    do {
        c = track_getc(track);
        value = (value << 7) | static_cast<std::uint32_t>(c & 0x7F);
    } while (c & 0x80);
    return value;
}

void track_advance(MidiLib* song, MidiTrack* track) {
    if (track->state != TRACK_PLAYING) return;
    track->time += track_varlen(track);
    if (track->time < song->next_time) song->next_time = track->time;
}
