/*
 * Streams interleaved stereo floats to disk as 16-bit PCM through libsndfile. A successful open
 * comes first: add_sound and finish return false without a handle or after an error. finish and
 * discard close the handle and null it, so the destructor closes only what is still open.
 */
#include "apps/padstage-render/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace render {

WavWriter::WavWriter(std::string path, int sample_rate)
    : path_(std::move(path)), sample_rate_(sample_rate) {}

WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(file_);
}

// The system's reason, else the library's.
bool WavWriter::failed() {
    const int saved = errno;
    return fail(path_, saved != 0 ? std::strerror(saved) : sf_strerror(file_));
}

bool WavWriter::open() {
    SF_INFO info{};
    info.samplerate = sample_rate_;
    info.channels = 2;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    errno = 0;
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        const int saved = errno;
        return fail(path_, saved != 0 ? std::strerror(saved) : sf_strerror(nullptr));
    }
    // A plain WAV file for as long as one can hold the sound.
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return true;
}

bool WavWriter::add_sound(std::span<const float> samples) {
    if (!error().empty() || file_ == nullptr) return false;
    samples_.resize(samples.size());
    // Clamping first keeps the product in 16-bit range: 1.7 becomes 32767, -1.0 becomes -32767,
    // and 0.5 gives 16383.5, which lround takes to 16384.
    std::transform(samples.begin(), samples.end(), samples_.begin(), [](float v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
    const auto count = static_cast<sf_count_t>(samples_.size());
    errno = 0;
    if (sf_write_short(file_, samples_.data(), count) != count) return failed();
    return true;
}

bool WavWriter::finish() {
    if (!error().empty() || file_ == nullptr) return false;
    errno = 0;
    // sf_write_sync returns nothing, so the handle's error state has to tell whether it worked.
    sf_write_sync(file_);
    const bool synced = sf_error(file_) == SF_ERR_NO_ERROR;
    if (!synced) return failed();
    const int closed = sf_close(file_);
    // Nulled before the result is checked, so that neither discard nor the destructor closes the
    // handle a second time.
    file_ = nullptr;
    if (closed != 0) return fail(path_, sf_error_number(closed));
    return true;
}

void WavWriter::discard() {
    if (file_ == nullptr) return;
    sf_close(file_);
    file_ = nullptr;
    remove_written(path_);
}

}  // namespace render
