/*
 * Runs a directory of MIDI files through load_file and checks what the reader printed, whether it
 * ended the program and which track bytes it kept. A missing corpus or song skips the test instead
 * of failing it. Two tests go through whole subdirectories and name the current song in a failure;
 * the other two compare loaded tracks with the file's raw bytes at computed offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song_loading.h"

namespace {

namespace fs = std::filesystem;
using namespace song_loading;

const fs::path kCorpus = PADSTAGE_CORPUS_DIR;
const std::string kUnknownChunkFile = "jzz__test-non-midi-track.mid";
const std::string kReading = "Reading MIDI file\n";

// Gives an empty list when the directory is missing, which the callers turn into a skip. Sorting
// is needed because directory_iterator promises no order.
std::vector<fs::path> songs_in(const fs::path& dir) {
    std::vector<fs::path> songs;
    if (!fs::is_directory(dir)) return songs;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            songs.push_back(entry.path());
    }
    std::sort(songs.begin(), songs.end());
    return songs;
}

Bytes file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MidiCorpus, EverySongLoadsExceptTheOneWithAnUnknownChunk) {
    const auto songs = songs_in(kCorpus / "midi");
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << kCorpus;
    bool unknown_chunk_seen = false;
    for (const fs::path& song : songs) {
        SCOPED_TRACE(song.filename().string());
        if (song.filename() == kUnknownChunkFile) {
            unknown_chunk_seen = true;
            const Loaded loaded = load_file(song, Ending::MayEnd);
            EXPECT_EQ(loaded.exit_status, 1);
            EXPECT_EQ(loaded.out, kReading + "Error: Expecting MTrk, corrupt midi file?\n\n");
            EXPECT_TRUE(loaded.tracks.empty());
            continue;
        }
        const Loaded loaded = load_file(song);
        EXPECT_EQ(loaded.exit_status, std::nullopt);
        EXPECT_EQ(loaded.out, kReading);
        EXPECT_EQ(loaded.headers.size(), 1u);
    }
    // Fails when the odd song is absent, since the branch above would then have checked nothing.
    EXPECT_TRUE(unknown_chunk_seen);
}

TEST(MidiCorpus, BadSongsLoadOrEndWithOneOfTheReadersMessages) {
    const auto songs = songs_in(kCorpus / "midi-bad");
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << kCorpus;
    // The whole output must equal one of these, so a message cut short or printed twice fails too.
    // The first entry is that of a song that loads.
    const std::vector<std::string> endings = {
        kReading,
        kReading + "Error: Expecting MThd, corrupt midi file?\n\n",
        kReading + "Error: Expecting MTrk, corrupt midi file?\n\n",
        kReading + "Error: EOF reached, corrupt midi file\n\n",
        kReading + "Error: Out of memory - read_track()\n\n",
    };
    for (const fs::path& song : songs) {
        SCOPED_TRACE(song.filename().string());
        const Loaded loaded = load_file(song, Ending::MayEnd);
        EXPECT_NE(std::find(endings.begin(), endings.end(), loaded.out), endings.end())
            << loaded.out;
        EXPECT_EQ(loaded.exit_status,
                  loaded.out == kReading ? std::nullopt : std::optional<int>{1});
    }
}

TEST(MidiCorpus, TrackBytesAreTheFilesOwnAcrossThe64KiBMark) {
    const fs::path song = kCorpus / "midi" / "dwm__CREEDENCE_C.R.Up_around_the_bend_k.mid";
    if (!fs::exists(song)) GTEST_SKIP() << "no " << song;
    const Bytes file = file_bytes(song);
    const Loaded loaded = load_file(song);
    ASSERT_EQ(loaded.tracks.size(), 1u);
    ASSERT_GT(loaded.tracks[0].size(), 65'535u);
    // The track's data starts at 22: 14 bytes of header chunk, then 8 of track id and length. The
    // size check above makes sure the data is longer than a 16-bit count can hold up to its last
    // value.
    EXPECT_TRUE(std::equal(loaded.tracks[0].begin(), loaded.tracks[0].end(), file.begin() + 22));
}

TEST(MidiCorpus, All65535TracksLoadInFileOrder) {
    const fs::path song = kCorpus / "midi" / "shk__empty-65535-tracks.mid";
    if (!fs::exists(song)) GTEST_SKIP() << "no " << song;
    const Bytes file = file_bytes(song);
    const Loaded loaded = load_file(song);
    ASSERT_EQ(loaded.tracks.size(), 65'535u);
    std::size_t offset = 14;
    for (const Bytes& track : loaded.tracks) {
        // Steps over the id and length before each track, so the first data starts at 14 + 8 = 22.
        offset += 8;
        ASSERT_TRUE(
            std::equal(track.begin(), track.end(), file.begin() + static_cast<long>(offset)));
        offset += track.size();
    }
    // Ending exactly at the file's size shows that no bytes were left over.
    EXPECT_EQ(offset, file.size());
    EXPECT_TRUE(loaded.records_as_loaded);
}

}  // namespace
