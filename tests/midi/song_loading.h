// Loads a song in-process on a simulated machine and reports what the reader did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace song_loading {

// The shared builders, Standard MIDI File chunks among them.
using namespace test_support;
using namespace test_support::smf;

struct HeaderCall {
    std::uint16_t format;
    std::uint16_t track_count;
    std::int16_t division;
    std::size_t bytes_read_before;  // input bytes taken when the call was made
};

struct Loaded {
    std::optional<int> exit_status;  // set when the reader ended the program
    std::string out;                 // standard output
    std::vector<HeaderCall> headers;
    std::vector<Bytes> tracks;      // the bytes of every loaded track, in list order
    bool records_as_loaded = true;  // cursor at data, time 0, state 0, tail last, next null
    std::size_t bytes_read = 0;     // input bytes taken (byte-vector input only)
};

// Whether the load may end the program. Allocations of a load that ends the program are never
// released (as in the program itself), so the leak checker is told to ignore them.
enum class Ending { Returns, MayEnd };

[[nodiscard]] Loaded load_bytes(const Bytes& input, Ending ending = Ending::Returns);
// Reads the file through the driver's song_getc.
[[nodiscard]] Loaded load_file(const std::string& path, Ending ending = Ending::Returns);

}  // namespace song_loading
