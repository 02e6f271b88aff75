/*
 * Follows a growing trace file by remembering how far it has read and tallying each complete line
 * by its text. `read_until` repeats `read_on` every 10 ms, so its condition can look at `count`
 * and `last_us`, which change only there.
 */
#include "driver_trace.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace test_support {

void DriverTraceReader::read_on() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(offset_));
    const std::string more{std::istreambuf_iterator<char>(in), {}};
    offset_ += more.size();
    partial_ += more;
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        // The line "1200 um 27" sets `last_us_` to 1200 and adds one to "um 27". `count` matches
        // that whole text, not a prefix.
        const std::string line = partial_.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        last_us_ = std::stoll(line.substr(0, space));
        ++counts_[line.substr(space + 1)];
    }
    // Keeps an unfinished last line, to be joined with the bytes of the next read.
    partial_.erase(0, start);
}

bool DriverTraceReader::read_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (read_on(); !done(); read_on()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::size_t DriverTraceReader::count(const std::string& call) const {
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

}  // namespace test_support
