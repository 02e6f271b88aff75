/*
 * Writes machine events to a text file, one line each, starting with the time in microseconds. The
 * event handlers choose the words, while line() adds the time and the newline. The first error is
 * kept in error_; from then on line() writes nothing, and close() reports the failure.
 */
#include "apps/padstage-render/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "pc/memory.h"
#include "pc/mididrv/resident.h"
#include "pc/resident.h"

namespace render {

bool is_midi_driver(pc::FarPtr entry) {
    // Only the segment of `entry` counts; the signature is compared at a fixed offset within it.
    return std::memcmp(pc::at({entry.segment, pc::kMidiDriverSignatureOffset}),
                       pc::kMidiDriverSignature.data(), pc::kMidiDriverSignature.size()) == 0;
}

TraceWriter::TraceWriter(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
    if (file_ == nullptr) error_ = errno;
}

TraceWriter::~TraceWriter() {
    close();
}

bool TraceWriter::close() {
    // A repeated call gives the earlier result, which is false if the file never opened.
    if (file_ == nullptr) return error_ == 0;
    if (std::fflush(file_) != 0 && error_ == 0) error_ = errno;
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
    file_ = nullptr;
    return error_ == 0;
}

void TraceWriter::line(pc::sim::Time when, const char* format, ...) {
    if (file_ == nullptr || error_ != 0) return;
    // Whole microseconds and the nanoseconds after them, exactly.
    const pc::sim::Time whole = when / pc::sim::kUnitsPerMicrosecond;
    // Multiplied before dividing, as the remainder alone would always divide to 0. The padding
    // matters too: 12 microseconds and 5 nanoseconds print as 12.005.
    const pc::sim::Time part =
        when % pc::sim::kUnitsPerMicrosecond * 1000 / pc::sim::kUnitsPerMicrosecond;
    bool written = std::fprintf(file_, "%llu.%03llu ", static_cast<unsigned long long>(whole),
                                static_cast<unsigned long long>(part)) >= 0;
    va_list args;
    va_start(args, format);
    written = std::vfprintf(file_, format, args) >= 0 && written;
    va_end(args);
    // EIO stands in when errno is 0, since an error_ of 0 means success.
    if (std::fputc('\n', file_) == EOF || !written) error_ = errno != 0 ? errno : EIO;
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
    // This call also logs the low byte of cx in hex: cx = 0x3C90 gives 90.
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
