// Every malformed song of the corpus, run through the whole program on the simulated PC: the
// reader's one message (or none, for a song it can hold) and nothing else, and a program that
// ends when a key is pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/picture_files.h"
#include "fuzz/support/session.h"
#include "pc/mididrv/recording.h"
#include "tests/support/run_in_process.h"

namespace {

namespace fs = std::filesystem;

// Each song of the corpus folder is played against a small stage written for the test, and the
// program's output, error output and exit status are compared with what the song's file name
// predicts. The prediction comes from kEndings through reader_message, as one string that is empty
// for a song that should load. That string settles the expected text, the expected status and
// whether leak checks are suspended during the run.
const std::string kReading = "Reading MIDI file\n";

void write_text(const fuzz::DataDir& dir, const std::string& name, const std::string& text) {
    dir.write(name, fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<fs::path> bad_songs() {
    std::vector<fs::path> songs;
    const fs::path dir = fs::path(PADSTAGE_CORPUS_DIR) / "midi-bad";
    // A missing folder gives an empty list, which the test reports as skipped rather than failed.
    if (!fs::is_directory(dir)) return songs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != ".md") songs.push_back(entry.path());
    // A directory is listed in no fixed order, so sorting keeps the runs and their failures in the
    // same order each time.
    std::sort(songs.begin(), songs.end());
    return songs;
}

// The songs that end the program, by the reader's message; every other one loads.
const std::map<std::string, std::vector<std::string>> kEndings = {
    {"EOF reached, corrupt midi file",
     {"dwm__Not_Enough_Bytes__sober3.mid", "dwm__Unknown_File_Format__ba_bran3.mid",
      "jzz__test-corrupt-file-missing-byte.mid", "midly__PiDamaged.mid",
      "nfr__MIDIBadTrackLength.mid"}},
    {"Expecting MThd, corrupt midi file?",
     {"dwm__No_Header_Chunk__AN-IMGN4.MID",
      "dwm__No_Header_Chunk__Airwave_aka_Lolo_-_Travel_The_World_In_10_Minutes.mid",
      "dwm__No_Header_Chunk__Amanda_Wilson_-_Gotta_Let_You_Go.mid",
      "dwm__No_Header_Chunk__RedemptionSong.mid", "dwm__No_Header_Chunk__namusic.mid",
      "jzz__test-not-a-midi-file.mid", "jzzsmf__test_midi_2.mid", "midly__Beethoven.rmi",
      "nfr__MIDIBadHeaderChunk.mid"}},
    {"Expecting MTrk, corrupt midi file?",
     {"dwm__Not_Enough_Bytes__K158.MID", "dwm__Not_Enough_Bytes__kahless.mid",
      "dwm__Not_Enough_Bytes__pbride.mid", "dwm__Unexpected_Running_Status__addams.mid",
      "dwm__Unknown_Channel_Event__cantina13.mid", "dwm__Unknown_Chunk_Id__arkanoid_modified.mid",
      "jzz__test-corrupt-file-extra-byte.mid", "jzzsmf__test_midi_6.mid", "jzzsmf__test_midi_7.mid",
      "jzzsmf__test_midi_8.mid", "nfr__MIDIBadHeaderLength.mid", "nfr__MIDIBadTrackHdr.mid"}},
};

// The name must match an entry exactly, including upper and lower case. A song not listed is
// expected to load, so a new file that the reader refuses needs an entry in kEndings.
std::string reader_message(const std::string& file) {
    for (const auto& [message, files] : kEndings)
        if (std::find(files.begin(), files.end(), file) != files.end()) return message;
    return "";
}

TEST(BadSongs, EachGivesTheReadersMessageOrPlaysSilentlyUntilAKey) {
    const auto songs = bad_songs();
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << PADSTAGE_CORPUS_DIR;
    const fuzz::DataDir dir;
    dir.write("stage.sci", fuzz::rix3(320, 200, 0));
    dir.write("kick.sci", fuzz::rix3(24, 16, 1));
    // The layout has a single pad, for note 36 on channel 10 at 100, 100, with the same picture
    // for both of its states.
    write_text(dir, "default.stg", ":stage.sci\nkick.sci kick.sci 10 36 100 100\n");

    for (const fs::path& song : songs) {
        // The checks below do not stop the test, so one failing song leaves the rest to run, and
        // this trace tells which song a failure belongs to.
        SCOPED_TRACE(song.filename().string());
        const std::string message = reader_message(song.filename().string());
        // Each call makes a new Recording, so nothing recorded for one song carries over to the
        // next.
        const auto run_it = [&] {
            return test_support::run_in_process({song.string()}, {2, 60'000'000},
                                                std::make_unique<pc::mididrv::Recording>());
        };
        test_support::ProgramRun run;
        if (message.empty()) {
            run = run_it();
        } else {
            // The reader's fatal step releases nothing: the program ends there.
            fuzz::without_leak_checks([&] { run = run_it(); });
        }
        // For midly__PiDamaged.mid this is the reading line, then Error: EOF reached, corrupt midi
        // file and an empty line, with status 1. A song that loads prints the reading line alone
        // and ends with status 0.
        EXPECT_EQ(run.out, message.empty() ? kReading : kReading + "Error: " + message + "\n\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, message.empty() ? 0 : 1);
    }
}

}  // namespace
