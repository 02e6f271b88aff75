// demo-song: writes the demo song, a minute of rock in A minor with drums, bass, keys, strings
// and a lead, as a Standard MIDI File of format 1.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arrangement.h"
#include "command_line/reader.h"
#include "command_line/refusal.h"
#include "pc/console.h"
#include "smf.h"

namespace {

constexpr const char* kHelp =
    "Usage: demo-song OUTPUT.mid\n"
    "Writes the demo song, a minute of rock in A minor with drums, bass, keys,\n"
    "strings and a lead, to OUTPUT.mid as a Standard MIDI File of format 1. A name\n"
    "that begins with '-' is written after --, as in: demo-song -- -song.mid\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

const command_line::Reader kReader({"demo-song", kHelp}, {});

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    // A status from read() ends the run here, before the output is opened. The operand callback
    // takes exactly one name and throws a Refusal otherwise, so a wrong number of names leaves
    // existing files alone.
    if (const std::optional<int> status = kReader.read(
            argc, argv, [](int, const char*) {},
            [&](std::span<char* const> operands) {
                if (operands.empty()) throw command_line::Refusal("no output file given");
                if (operands.size() > 1)
                    throw command_line::Refusal("more than one output file given");
                path = operands.front();
            }))
        return *status;
    const std::vector<std::uint8_t> bytes = song::midi_file(song::arrange(), song::kDivision);
    // Opened only once the song is complete in memory. Binary mode keeps a 0x0A byte from growing
    // into two on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing sends the buffered bytes out now, while an error can still be reported. A failed
    // open or write leaves the stream failed as well, so this one test covers all three.
    if (!out.flush()) {
        std::fprintf(stderr, "demo-song: %s: cannot be written\n", pc::shown_text(path).c_str());
        return 1;
    }
    return 0;
}
