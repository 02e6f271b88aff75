#include "midi/reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/base/console.h"
#include "driver/base/state.h"
#include "pc/process.h"

namespace {

constexpr int END_OF_INPUT = -1;
constexpr int CTRL_Z = 26;
constexpr std::size_t CHUNK_ID_CHARS = 4;

// The largest chunk length that chunk_left can count down; a longer track cannot be held.
constexpr std::uint32_t LONGEST_CHUNK = INT32_MAX;
// What a track's block holds before it first grows.
constexpr std::uint32_t FIRST_BLOCK = 65536;

}  // namespace

void mfread(MidiLib* song) {
    say("Reading MIDI file");
    if (song->slots.Mf_getc == nullptr)
        reader_fatal(song, "mfread() called without setting Mf_getc");
    read_header(song);
    while (read_track(song) != 0) {
    }
}

int read_header(MidiLib* song) {
    if (expect_chunk_id(song, "MThd") == END_OF_INPUT) return 0;
    const std::uint32_t length = read_be32(song);
    song->chunk_left = static_cast<std::int32_t>(length);
    const std::uint16_t format = read_be16(song);
    const std::uint16_t track_count = read_be16(song);
    const auto division = static_cast<std::int16_t>(read_be16(song));
    if (song->slots.on_header != nullptr) song->slots.on_header(format, track_count, division);
    while (song->chunk_left > 0) counted_getc(song);
    return 1;
}

int read_track(MidiLib* song) {
    if (expect_chunk_id(song, "MTrk") == END_OF_INPUT) return 0;
    const std::uint32_t length = read_be32(song);
    song->chunk_left = static_cast<std::int32_t>(length);
    auto* track = static_cast<MidiTrack*>(std::calloc(1, sizeof(MidiTrack)));
    if (track == nullptr) reader_fatal(song, "Out of memory - read_track()");
    track->length = length;
    // The block grows as the bytes arrive, so that a length the file does not hold takes no
    // memory; an empty chunk still gets a block of its own, so that every track has one.
    std::uint32_t room = length < FIRST_BLOCK ? length : FIRST_BLOCK;
    if (length <= LONGEST_CHUNK) track->data = static_cast<std::uint8_t*>(std::malloc(room + 1));
    if (track->data == nullptr) reader_fatal(song, "Out of memory - read_track()");
    std::uint32_t held = 0;
    // A break stops the loading: the track being read is dropped, and no more are read.
    while (song->chunk_left > 0 && break_requested == 0) {
        if (held == room) {
            room = length - room < room ? length : 2 * room;
            auto* grown = static_cast<std::uint8_t*>(std::realloc(track->data, room));
            if (grown == nullptr) reader_fatal(song, "Out of memory - read_track()");
            track->data = grown;
        }
        track->data[held++] = static_cast<std::uint8_t>(counted_getc(song));
    }
    if (break_requested != 0) {
        std::free(track->data);
        std::free(track);
        return 0;
    }
    track->cursor = track->data;
    track->time = 0;
    track->state = TRACK_LOADED;
    track->next = nullptr;
    append_track(song, track);
    return 1;
}

int expect_chunk_id(MidiLib* song, const char* id) {
    int c = END_OF_INPUT;
    for (std::size_t i = 0; i < CHUNK_ID_CHARS; ++i) {
        c = song->slots.Mf_getc();
        if (c == END_OF_INPUT) return END_OF_INPUT;
        if (c == static_cast<unsigned char>(id[i])) continue;
        if (c == CTRL_Z) return END_OF_INPUT;
        char message[64];
        std::snprintf(message, sizeof message, "Expecting %s, corrupt midi file?", id);
        reader_fatal(song, message);
    }
    return c;
}

int counted_getc(MidiLib* song) {
    const int c = song->slots.Mf_getc();
    if (c == END_OF_INPUT) reader_fatal(song, "EOF reached, corrupt midi file");
    // The count wraps as a 32-bit register does: a header length of 2^31 or more starts it
    // negative, and the length bytes of the next chunk still count before it is set again.
    song->chunk_left = static_cast<std::int32_t>(static_cast<std::uint32_t>(song->chunk_left) - 1u);
    return c;
}

std::uint16_t read_be16(MidiLib* song) {
    const int high = counted_getc(song);
    const int low = counted_getc(song);
    return static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
}

std::uint32_t read_be32(MidiLib* song) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint32_t>(counted_getc(song) & 0xFF);
    return value;
}

void reader_fatal(MidiLib* song, const char* message) {
    if (song->slots.on_error != nullptr) song->slots.on_error(message);
    pc::dos_exit(1);
}
