#include "apps/padstage-render/wav_writer.h"

#include <sndfile.h>

namespace render {

WavWriter::WavWriter(const std::string& path, int sample_rate) {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
}

WavWriter::~WavWriter() {
    close();
}

std::string WavWriter::error() const {
    return sf_strerror(file_);
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    if (!ok()) return;
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_short(file_, samples.data(), count) != count) failed_ = true;
}

bool WavWriter::close() {
    if (file_ == nullptr) return false;
    const bool closed = sf_close(file_) == 0;
    file_ = nullptr;
    return closed && !failed_;
}

}  // namespace render
