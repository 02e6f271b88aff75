/*
 * Keeps one terminal line up to date from the machine's events. Timer events count passes and
 * measure the first one, on_advance() redraws from that state, and console output wipes the line
 * first. draw() and finishing() both go through show(), which sets the flag clear() checks, and
 * their callers share drawn_ as the limit on redraws.
 */
#include "render/run/progress.h"

#include <algorithm>
#include <string>

#include "pc/interrupts.h"

namespace render {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;
// This and kDots need at least kBarWidth characters, or the bar would come out short.
constexpr const char kHashes[] = "########################";
constexpr const char kDots[] = "........................";

std::string clock_text(pc::sim::Time t) {
    const double seconds = pc::sim::to_us(t) / 1e6;
    const int minutes = static_cast<int>(seconds / 60);
    char text[32];
    // The seconds are padded to four characters: 65.5 s reads 1:05.5.
    std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - 60.0 * minutes);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* terminal, int passes, std::optional<pc::sim::Time> until)
    : out_(terminal), passes_(passes), until_(until) {}

void ProgressBar::on_timer_programmed(pc::sim::Time when, std::uint32_t divisor) {
    // A divisor other than the standard one starts a pass, and the first return to the standard
    // one fixes the pass length. A standard divisor before any pass is ignored.
    if (divisor != pc::kStandardTimerDivisor) {
        ++pass_;
        pass_start_ = when;
    } else if (pass_ > 0 && !pass_length_) {
        pass_length_ = when - pass_start_;
    }
}

void ProgressBar::on_console(pc::sim::Time, int, std::string_view) {
    clear();
}

void ProgressBar::on_advance(pc::sim::Time, pc::sim::Time to) {
    const auto now = std::chrono::steady_clock::now();
    if (now - drawn_ < kRedrawEvery) return;
    drawn_ = now;
    draw(to);
}

void ProgressBar::draw(pc::sim::Time now) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "pass %d", pass_);
    auto add = [&](const char* format, auto... args) {
        // snprintf returns the length it wanted, so after a truncation n reaches the buffer size
        // and later additions are skipped.
        if (n >= 0 && n < static_cast<int>(sizeof line))
            n +=
                std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), format, args...);
    };
    if (passes_ > 0) add("/%d", passes_);
    add("  %s", clock_text(pass_ > 0 ? now - pass_start_ : 0).c_str());
    // The pass's length as the first pass has shown it, else as worked out from the song.
    const std::optional<pc::sim::Time> length = pass_length_ ? pass_length_ : estimate_;
    if (length) add(" of %s", clock_text(*length).c_str());
    // The whole run's end, when it is known: a chosen time, or the last pass of a song whose
    // length is known.
    std::optional<pc::sim::Time> end = until_;
    // The current pass counts in full from its start: pass 2 of 3 begun at 70 s, with a 60 s
    // length, ends the run at 70 + 2 * 60 = 190 s.
    if (!end && length && passes_ > 0 && pass_ > 0)
        end = pass_start_ + static_cast<pc::sim::Time>(passes_ - pass_ + 1) * *length;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The floor on wall time avoids dividing by zero at the start.
    const double speed = pc::sim::to_us(now) / 1e6 / std::max(wall, 1e-3);
    if (end && *end > 0) {
        // Capped at 1 so that the count of dots cannot go negative, which printf would take as no
        // limit. Half done gives 12 hashes and 12 dots.
        const double done = std::min(1.0, static_cast<double>(now) / static_cast<double>(*end));
        const int filled = static_cast<int>(done * kBarWidth);
        add("  [%.*s%.*s]", filled, kHashes, kBarWidth - filled, kDots);
    }
    add("  %.1fx real time", speed);
    if (end && *end > now && speed > 0) {
        // With 70 s to go at 12x, 5.83 rounds to 6 and shows as 0:06.
        const auto left = static_cast<int>(pc::sim::to_us(*end - now) / 1e6 / speed + 0.5);
        add("  %d:%02d left", left / 60, left % 60);
    }
    show(line);
}

void ProgressBar::finishing(std::optional<double> video_seconds_left) {
    const auto now = std::chrono::steady_clock::now();
    if (now - drawn_ < kRedrawEvery) return;
    drawn_ = now;
    char line[64] = "finishing the outputs";
    if (video_seconds_left)
        std::snprintf(line, sizeof line, "finishing: %.1f s of video left", *video_seconds_left);
    show(line);
}

void ProgressBar::show(const char* line) {
    // The return goes to the line's start and the escape erases what a longer earlier line left.
    // No newline is written, hence the flush.
    std::fprintf(out_, "\r%s\033[K", line);
    std::fflush(out_);
    shown_ = true;
}

void ProgressBar::clear() {
    // Writes nothing unless a line is up, so repeated console output adds no stray escapes.
    if (!shown_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}

void ProgressBar::finish() {
    clear();
}

}  // namespace render
