/*
 * Converts float sound to 16-bit samples and keeps a WAV file around them valid as it grows.
 * open() writes a header; each add_sound() appends samples at the offset that data_bytes_ gives
 * and, in a seekable file, rewrites the header with the new sizes. Before the sound would pass
 * most_plain_data_, become_rf64() makes room for a larger header. A stream gets one header with
 * unknown sizes and then only appended samples. finish() commits the file, while discard() drops
 * it uncommitted.
 */
#include "render/sound/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

namespace render {
namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;
constexpr std::uint32_t kUnknownSize = 0xFFFF'FFFF;  // a stream's, and RF64's "see ds64"
// 12 bytes of RIFF and WAVE, 24 of the fmt chunk and 8 that open the data chunk.
constexpr std::size_t kPlainHeader = 44;
// An 8-byte chunk head, three 8-byte sizes and a 4-byte table length.
constexpr std::size_t kDs64Chunk = 36;  // RF64's sizes: RIFF, data, samples, and no table
constexpr std::size_t kShiftPiece = std::size_t{8} << 20;

void put(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Writes the lowest `bytes` bytes, least significant first, as WAV wants them: 16 in 4 bytes is 10
// 00 00 00 in hex.
void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Sizes too large for the field become kUnknownSize instead of wrapping round to a small number.
std::uint32_t size32(std::uint64_t size) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kUnknownSize));
}

}  // namespace

WavWriter::WavWriter(std::string path, int sample_rate, std::uint64_t most_plain_data)
    : path_(std::move(path)), sample_rate_(sample_rate), most_plain_data_(most_plain_data) {}

WavWriter::~WavWriter() = default;

bool WavWriter::failed(int error) {
    return write_failed(path_, error != 0 ? error : EIO);
}

bool WavWriter::open() {
    try {
        file_ = std::make_unique<output::File>(path_);
    } catch (const std::system_error& e) {
        return failed(e.code().value());
    }
    // Set before the header goes out, since that write may already have to wait for a pipe's
    // reader.
    file_->set_patience(patience());
    seekable_ = file_->seekable();
    return write_header();
}

bool WavWriter::write_at(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    // A stream ignores the offset, so calls must come in file order.
    if (!seekable_) return file_->write(bytes.data(), bytes.size()) || failed(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = pwrite(file_->fd(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The header for the sound written so far; a stream's says that its sizes are unknown.
bool WavWriter::write_header() {
    const std::uint64_t data = seekable_ ? data_bytes_ : kUnknownSize;
    std::vector<std::uint8_t> h;
    put(h, rf64_ ? "RF64" : "RIFF");
    // The RIFF size leaves out its own 8 bytes: 1000 bytes of sound give 1036. In RF64 the true
    // sizes stand in the ds64 chunk.
    put(h, rf64_ ? kUnknownSize : size32(data + kPlainHeader - 8), 4);
    put(h, "WAVE");
    if (rf64_) {
        put(h, "ds64");
        put(h, kDs64Chunk - 8, 4);
        put(h, data + kPlainHeader + kDs64Chunk - 8, 8);
        put(h, data, 8);
        put(h, data / (kChannels * kBytesPerSample), 8);
        put(h, 0, 4);
    }
    put(h, "fmt ");
    put(h, 16, 4);
    put(h, 1, 2);  // PCM
    put(h, kChannels, 2);
    put(h, static_cast<std::uint64_t>(sample_rate_), 4);
    put(h, static_cast<std::uint64_t>(sample_rate_) * kChannels * kBytesPerSample, 4);
    put(h, kChannels * kBytesPerSample, 2);
    put(h, 8 * kBytesPerSample, 2);
    put(h, "data");
    put(h, rf64_ ? kUnknownSize : size32(data), 4);
    return write_at(0, h);
}

// The sound moves on by the size of the ds64 chunk, from its end backwards, so that no byte is
// overwritten before it has been copied; then the header becomes RF64's.
bool WavWriter::become_rf64() {
    std::vector<std::uint8_t> piece;
    std::uint64_t end = kPlainHeader + data_bytes_;
    while (end > kPlainHeader) {
        // 20 MiB of sound move as the last 8 MiB, the 8 before them, then the first 4. Each piece
        // is read whole before it is written, because its old and new places overlap.
        const std::uint64_t start = end - std::min<std::uint64_t>(end - kPlainHeader, kShiftPiece);
        piece.resize(static_cast<std::size_t>(end - start));
        std::size_t got = 0;
        while (got < piece.size()) {
            const ssize_t n = pread(file_->fd(), piece.data() + got, piece.size() - got,
                                    static_cast<off_t>(start + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return failed(n < 0 ? errno : EIO);
            got += static_cast<std::size_t>(n);
        }
        if (!write_at(start + kDs64Chunk, piece)) return false;
        end = start;
    }
    // Set only after the sound has moved, and before write_header(), which picks the layout by it.
    rf64_ = true;
    return write_header();
}

bool WavWriter::add_sound(std::span<const float> samples) {
    if (!error().empty() || !file_) return false;
    samples_.resize(samples.size() * kBytesPerSample);
    std::uint8_t* out = samples_.data();
    for (const float v : samples) {
        // Full scale is 32767 both ways, so -1.0 gives -32767; 0.5 gives 16384, stored as 00 40 in
        // hex.
        const auto s =
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        *out++ = static_cast<std::uint8_t>(s & 0xFF);
        *out++ = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
    }
    // Checked before the write, so that the plain header's 32-bit sizes never have to count more
    // than they can hold.
    if (seekable_ && !rf64_ && data_bytes_ + samples_.size() > most_plain_data_ && !become_rf64())
        return false;
    const std::uint64_t at = (rf64_ ? kPlainHeader + kDs64Chunk : kPlainHeader) + data_bytes_;
    if (!write_at(at, samples_)) return false;
    // Counted only once written, so the header never claims sound that a failed write left out.
    data_bytes_ += samples_.size();
    // The header counts the sound after every write, so that the file is whole however the
    // process ends.
    return !seekable_ || write_header();
}

bool WavWriter::finish() {
    if (!error().empty() || !file_) return false;
    const bool committed = file_->commit();
    file_.reset();
    return committed || failed(errno);
}

// What was written goes; the name keeps what it held before.
void WavWriter::discard() {
    file_.reset();
}

}  // namespace render
