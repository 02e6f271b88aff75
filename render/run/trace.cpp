/*
 * Turns events of the emulated PC into text lines and writes them to a file in blocks. The event
 * handlers format through line(), which puts the virtual time in front and gathers whole lines in
 * lines_; write_out() hands them on once they reach 64 KiB, and close() writes the rest and
 * commits the file. A failure stays in error_ and a stalled reader in stalled_; after either,
 * later events are dropped.
 */
#include "render/run/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "pc/memory.h"
#include "pc/mididrv/resident.h"
#include "pc/resident.h"

namespace render {
namespace {

constexpr std::size_t kWriteEvery = 64 * 1024;  // bytes of lines

}  // namespace

// Looks only at the segment: the entry's offset plays no part, so every address in the driver's
// segment matches.
bool is_midi_driver(pc::FarPtr entry) {
    return std::memcmp(pc::at({entry.segment, pc::kMidiDriverSignatureOffset}),
                       pc::kMidiDriverSignature.data(), pc::kMidiDriverSignature.size()) == 0;
}

TraceWriter::TraceWriter(const std::string& path, std::function<bool()> patient) {
    try {
        file_ = std::make_unique<output::File>(path);
        file_->set_patience(std::move(patient));
    } catch (const std::system_error& e) {
        error_ = e.code().value();
    }
}

TraceWriter::~TraceWriter() = default;

void TraceWriter::write_out() {
    // EAGAIN means that the pipe's reader is no longer waited for, which ends the trace without
    // counting as an error.
    if (!stalled_ && error_ == 0 && !file_->write(lines_.data(), lines_.size())) {
        if (errno == EAGAIN)
            stalled_ = true;
        else
            error_ = errno;
    }
    lines_.clear();
}

bool TraceWriter::close() {
    // Without a file, either opening failed and error_ holds the reason, or an earlier close() has
    // settled the result.
    if (!file_) return error_ == 0;
    write_out();
    if (error_ == 0 && !file_->commit() && !stalled_) error_ = errno;
    file_.reset();
    return error_ == 0;
}

void TraceWriter::line(pc::sim::Time when, const char* format, ...) {
    if (!file_ || error_ != 0 || stalled_) return;
    // Whole microseconds and the nanoseconds after them, exactly.
    const pc::sim::Time whole = when / pc::sim::kUnitsPerMicrosecond;
    // Thousandths of a microsecond, rounded down: a remainder of half a microsecond prints as
    // .500.
    const pc::sim::Time part =
        when % pc::sim::kUnitsPerMicrosecond * 1000 / pc::sim::kUnitsPerMicrosecond;
    char text[128];
    int n = std::snprintf(text, sizeof text, "%llu.%03llu ", static_cast<unsigned long long>(whole),
                          static_cast<unsigned long long>(part));
    va_list args;
    va_start(args, format);
    // The count is that of the untruncated text, so an event's text must fit into the 128 bytes
    // together with its time.
    n += std::vsnprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, args);
    va_end(args);
    lines_.append(text, static_cast<std::size_t>(n)).push_back('\n');
    if (lines_.size() >= kWriteEvery) write_out();
}

void TraceWriter::on_timer_programmed(pc::sim::Time when, std::uint32_t divisor) {
    line(when, "timer %u", static_cast<unsigned>(divisor));
}

void TraceWriter::on_video_mode(pc::sim::Time when, std::uint8_t mode) {
    line(when, "video %02x", static_cast<unsigned>(mode));
}

void TraceWriter::on_key(pc::sim::Time when) {
    line(when, "key");
}

void TraceWriter::on_far_call(pc::sim::Time when, pc::FarPtr entry, const pc::Registers& regs) {
    if (!is_midi_driver(entry)) return;
    if (regs.ax == pc::mididrv::kByte)
        line(when, "um %u %02x", static_cast<unsigned>(regs.ax),
             static_cast<unsigned>(regs.cx & 0xFF));
    else
        line(when, "um %u", static_cast<unsigned>(regs.ax));
}

void TraceWriter::on_exit(pc::sim::Time when, int status) {
    line(when, "exit %d", status);
}

}  // namespace render
