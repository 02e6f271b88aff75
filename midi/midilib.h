// The song object: the table of callback slots shared by the reader, the play pass, the clock and
// the synthesizer output, and the list of loaded tracks.
#pragma once

#include <cstdint>

struct MidiLib;

// Slot positions, in their fixed order.
enum MidiSlot {
    SLOT_MF_GETC,
    SLOT_ON_ERROR,
    SLOT_ON_HEADER,
    SLOT_CLOCK_RESET,
    SLOT_CLOCK_TEMPO,
    SLOT_CLOCK_WAIT,
    SLOT_CLOCK_START,
    SLOT_CLOCK_STOP,
    SLOT_SYNTH_RESET,
    SLOT_SYNTH_NOTE_ON,
    SLOT_SYNTH_NOTE_OFF,
    SLOT_SYNTH_KEY_PRESSURE,
    SLOT_SYNTH_CONTROL,
    SLOT_SYNTH_PITCH_BEND,
    SLOT_SYNTH_PROGRAM,
    SLOT_SYNTH_CHANNEL_PRESSURE,
    SLOT_SYNTH_OPEN,
    SLOT_SYNTH_CLOSE,
    SLOT_COUNT
};

using GetcFn = int (*)();
using ErrorFn = void (*)(const char* message);
using HeaderFn = void (*)(std::uint16_t format, std::uint16_t track_count, std::int16_t division);
using VoidFn = void (*)();
using TempoFn = void (*)(std::uint32_t tempo, std::int16_t division);
using WaitFn = int (*)(std::uint32_t song_time);
using IntFn = int (*)();
using Channel3Fn = void (*)(int channel, int first, int second);
using Channel2Fn = void (*)(int channel, int first);
using OpenFn = int (*)(MidiLib* song);

// The eighteen slots; members stand in slot order (see MidiSlot).
struct MidiSlots {
    GetcFn Mf_getc;
    ErrorFn on_error;
    HeaderFn on_header;
    VoidFn clock_reset;
    TempoFn clock_tempo;
    WaitFn clock_wait;
    VoidFn clock_start;
    VoidFn clock_stop;
    IntFn synth_reset;
    Channel3Fn synth_note_on;
    Channel3Fn synth_note_off;
    Channel3Fn synth_key_pressure;
    Channel3Fn synth_control;
    Channel3Fn synth_pitch_bend;
    Channel2Fn synth_program;
    Channel2Fn synth_channel_pressure;
    OpenFn synth_open;
    VoidFn synth_close;
};

enum TrackState : std::uint16_t { TRACK_LOADED = 0, TRACK_PLAYING = 1, TRACK_ENDED = 2 };

struct MidiTrack {
    std::uint8_t* data;
    const std::uint8_t* cursor;
    std::uint32_t consumed;
    std::uint32_t length;
    std::uint32_t time;
    std::uint8_t running_status;
    std::uint16_t state;
    MidiTrack* next;
};

inline constexpr std::uint32_t NOTHING_PENDING = 0xFFFFFFFFu;

struct MidiLib {
    MidiSlots slots;
    MidiTrack* tracks;
    std::int32_t chunk_left;
    std::uint32_t next_time;
    MidiTrack* tail;  // last track of the list, so that appending stays constant-time
};

MidiLib* midilib_new(ErrorFn on_error);
void free_tracks(MidiLib* song);
void midilib_free(MidiLib** song);
void append_track(MidiLib* song, MidiTrack* track);
