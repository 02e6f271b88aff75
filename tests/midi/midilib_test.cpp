/*
 * Checks the song object and its track list by themselves, without running the reader. Tracks are
 * built by hand, appended, read back by their lengths and released, first by free_tracks and at
 * the end by midilib_free, which also clears the caller's pointer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "midi/midilib.h"

namespace {

// Comes from the C heap, since the list takes over the track and releases it. calloc leaves the
// next link null; the data stays unset, as the tests look only at lengths.
MidiTrack* new_track(std::uint32_t length) {
    auto* track = static_cast<MidiTrack*>(std::calloc(1, sizeof(MidiTrack)));
    track->data = static_cast<std::uint8_t*>(std::malloc(length));
    track->length = length;
    return track;
}

std::vector<std::uint32_t> lengths(const MidiLib* song) {
    std::vector<std::uint32_t> out;
    for (const MidiTrack* t = song->tracks; t != nullptr; t = t->next) out.push_back(t->length);
    return out;
}

// Does nothing: the tests need only its address.
void record_error(const char*) {}

TEST(MidiLib, StartsWithOnlyTheErrorSlotFilled) {
    MidiLib* song = midilib_new(record_error);
    EXPECT_EQ(song->slots.on_error, record_error);
    EXPECT_EQ(song->slots.Mf_getc, nullptr);
    EXPECT_EQ(song->slots.on_header, nullptr);
    EXPECT_EQ(song->slots.synth_close, nullptr);
    EXPECT_EQ(song->tracks, nullptr);
    EXPECT_EQ(song->chunk_left, 0);
    midilib_free(&song);
    EXPECT_EQ(song, nullptr);
}

TEST(MidiLib, TracksKeepTheirOrderAndTheListCanBeFilledAgain) {
    MidiLib* song = midilib_new(record_error);
    for (std::uint32_t length : {1u, 2u, 3u}) append_track(song, new_track(length));
    EXPECT_EQ(lengths(song), (std::vector<std::uint32_t>{1, 2, 3}));

    free_tracks(song);
    EXPECT_EQ(song->tracks, nullptr);
    free_tracks(song);  // already empty

    // Appending after a release checks that the list starts afresh and keeps no link to a freed
    // track.
    append_track(song, new_track(4));
    append_track(song, new_track(5));
    EXPECT_EQ(lengths(song), (std::vector<std::uint32_t>{4, 5}));
    midilib_free(&song);  // releases the tracks too (the leak checker watches)
    midilib_free(&song);  // a null pointer is left alone
    free_tracks(nullptr);
}

}  // namespace
