#include "render/run/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/memory.h"
#include "pc/mididrv/resident.h"
#include "pc/resident.h"

namespace render {
namespace {

constexpr std::size_t kWriteEvery = 64 * 1024;  // bytes of lines

}  // namespace

bool is_midi_driver(pc::FarPtr entry) {
    return std::memcmp(pc::at({entry.segment, pc::kMidiDriverSignatureOffset}),
                       pc::kMidiDriverSignature.data(), pc::kMidiDriverSignature.size()) == 0;
}

TraceWriter::TraceWriter(const std::string& path)
    : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (fd_ < 0) error_ = errno;
}

TraceWriter::~TraceWriter() {
    close();
}

void TraceWriter::write_out() {
    std::size_t done = 0;
    while (done < lines_.size() && error_ == 0) {
        const ssize_t n = write(fd_, lines_.data() + done, lines_.size() - done);
        if (n < 0 && errno != EINTR) error_ = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    lines_.clear();
}

bool TraceWriter::close() {
    if (fd_ < 0) return error_ == 0;
    write_out();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_ == 0;
}

void TraceWriter::line(pc::sim::Time when, const char* format, ...) {
    if (fd_ < 0 || error_ != 0) return;
    // Whole microseconds and the nanoseconds after them, exactly.
    const pc::sim::Time whole = when / pc::sim::kUnitsPerMicrosecond;
    const pc::sim::Time part =
        when % pc::sim::kUnitsPerMicrosecond * 1000 / pc::sim::kUnitsPerMicrosecond;
    char text[128];
    int n = std::snprintf(text, sizeof text, "%llu.%03llu ", static_cast<unsigned long long>(whole),
                          static_cast<unsigned long long>(part));
    va_list args;
    va_start(args, format);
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
