// padstage's driver trace (PADSTAGE_TRACE) read as the program writes it: what the program asked
// of the resident MIDI driver, and when by its clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace test_support {

class DriverTraceReader {
  public:
    explicit DriverTraceReader(std::string path) : path_(std::move(path)) {}

    // Takes in the whole lines written since the last look.
    void read_on();
    // Reads on until `done` holds, up to 30 s; false when it never did.
    [[nodiscard]] bool read_until(const std::function<bool()>& done);

    // The lines seen so far that name `call` after their time ("um 27", "um 16 99").
    [[nodiscard]] std::size_t count(const std::string& call) const;
    // The time of the last line seen, in microseconds; -1 before any.
    [[nodiscard]] long long last_us() const { return last_us_; }

  private:
    std::string path_;
    std::uintmax_t offset_ = 0;
    std::string partial_;  // a line not yet written whole
    std::map<std::string, std::size_t> counts_;
    long long last_us_ = -1;
};

}  // namespace test_support
