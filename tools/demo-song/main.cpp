// demo-song: writes the demo song, a minute of rock in A minor with drums, bass, keys, strings
// and a lead, as a Standard MIDI File of format 1.
//
// Usage: demo-song OUTPUT.mid
#include <fstream>
#include <iostream>
#include <vector>

#include "arrangement.h"
#include "smf.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: demo-song OUTPUT.mid\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes = song::midi_file(song::arrange(), song::kDivision);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::cerr << "demo-song: " << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
