/*
 * Turns a sound file, FIFO or device into interleaved stereo floats at the caller's rate. `open`
 * sets up the demuxer and decoder and must succeed before `read` is used. `read` copies from
 * `buffer_` and calls `decode_more` when that is used up; `decode_more` feeds packets to the
 * decoder and passes its frames to `convert`, which appends samples to `buffer_`. What is not a
 * regular file or directory reaches the demuxer through `PipeInput`, whose callback decides how
 * long to wait for a writer.
 */
#include "render/encoders/sound_reader.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace render {
namespace {

constexpr int kPipeBuffer = 1 << 16;
constexpr std::size_t kFirstRead = 4096;
// How long a silent pipe is polled before `patient` is asked again.
constexpr int kPatienceStepMs = 100;

}  // namespace

// The bytes of a FIFO or device for the libraries, read without blocking.
class FileSoundReader::PipeInput {
  public:
    // Null with a message when it cannot be opened or nothing writes to it.
    static std::unique_ptr<PipeInput> open(const std::string& path, std::function<bool()> patient,
                                           std::string& error) {
        // With O_NONBLOCK, opening a FIFO to read returns at once even when it has no writer;
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        // The object owns the descriptor from here, so each return below closes it.
        std::unique_ptr<PipeInput> input(new PipeInput(fd, std::move(patient)));
        // A FIFO that no process holds open for writing reads as its end at once.
        std::uint8_t first[kFirstRead];
        // These bytes are gone from the pipe once read, so they are kept in `first_` for
        // `read_some` to give out first. EAGAIN is no error: a writer is there but has sent
        // nothing yet.
        const ssize_t n = ::read(fd, first, sizeof first);
        if (n > 0) input->first_.assign(first, first + n);
        if (n == 0) error = "nothing writes to it";
        if (n < 0 && errno != EAGAIN) error = std::strerror(errno);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kPipeBuffer));
        // `error` doubles as the failure flag, so it must be empty when `open` is called.
        if (error.empty() && buffer != nullptr)
            input->io_ = avio_alloc_context(buffer, kPipeBuffer, 0, input.get(), read_some, nullptr,
                                            nullptr);
        // Without a context nothing else owns the buffer, so it is freed here.
        if (input->io_ == nullptr) {
            av_free(buffer);
            if (error.empty()) error = "out of memory";
            return nullptr;
        }
        return input;
    }
    ~PipeInput() {
        if (io_ != nullptr) {
            // The library may have replaced the buffer it was given, so the context's present one
            // is freed, and before the context, which does not free it.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        ::close(fd_);
    }
    PipeInput(const PipeInput&) = delete;
    PipeInput& operator=(const PipeInput&) = delete;

    [[nodiscard]] AVIOContext* io() const { return io_; }

  private:
    PipeInput(int fd, std::function<bool()> patient) : fd_(fd), patient_(std::move(patient)) {}

    // The library's read callback: gives at least one byte, or a negative code, with AVERROR_EOF
    // for the end. With 4096 bytes in `first_` and a `size` of 65536, the first call gives those
    // 4096 and the next reads the descriptor.
    static int read_some(void* opaque, std::uint8_t* out, int size) {
        auto& in = *static_cast<PipeInput*>(opaque);
        if (in.given_ < in.first_.size()) {
            const std::size_t n =
                std::min(in.first_.size() - in.given_, static_cast<std::size_t>(size));
            std::memcpy(out, in.first_.data() + in.given_, n);
            in.given_ += n;
            return static_cast<int>(n);
        }
        while (true) {
            const ssize_t n = ::read(in.fd_, out, static_cast<std::size_t>(size));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return AVERROR_EOF;
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return AVERROR(errno);
            // The writer has stopped for now: the sound ends here once it is no longer waited
            // for.
            pollfd want{in.fd_, POLLIN, 0};
            // Zero means the step passed with no data. Any other result, a hangup or a signal
            // included, goes back to `read`, which tells data, end and error apart. With no
            // `patient_` the wait has no limit.
            while (::poll(&want, 1, kPatienceStepMs) == 0)
                if (in.patient_ && !in.patient_()) return AVERROR_EOF;
        }
    }

    int fd_;
    std::function<bool()> patient_;
    std::vector<std::uint8_t> first_;  // read to see whether anything writes
    std::size_t given_ = 0;
    AVIOContext* io_ = nullptr;
};

// Defined here because destroying `pipe_` needs the whole of `PipeInput`, which the header only
// declares.
FileSoundReader::FileSoundReader() = default;
FileSoundReader::~FileSoundReader() = default;

bool FileSoundReader::open(const std::string& path, int sample_rate, std::string& error,
                           const std::function<bool()>& patient) {
    sample_rate_ = sample_rate;
    AVFormatContext* format = nullptr;
    struct stat info {};
    // When `stat` fails the path still goes to the library, whose error then becomes the message.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        if (!(pipe_ = PipeInput::open(path, patient, error))) return false;
        if ((format = avformat_alloc_context()) == nullptr) {
            error = "out of memory";
            return false;
        }
        format->pb = pipe_->io();
        // Keeps the library from closing the I/O context, which `pipe_` owns.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // On failure this frees the format context itself, so `format_` takes it over only after
    // success.
    int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (code == AVERROR_INVALIDDATA || code == AVERROR(EINVAL)) {
        error = "not a sound file that can be decoded";
        return false;
    }
    if (code < 0) {
        error = av::error_text(code);
        return false;
    }
    format_.reset(format);
    if ((code = avformat_find_stream_info(format, nullptr)) < 0) {
        error = "cannot read it: " + av::error_text(code);
        return false;
    }
    const AVCodec* codec = nullptr;
    // Gives the stream's index, or a negative code that tells a missing decoder from a missing
    // stream.
    stream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) {
        error =
            stream_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound" : "it has no sound";
        return false;
    }
    decoder_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!decoder_ || !packet_ || !frame_) {
        error = "out of memory";
        return false;
    }
    decoder_->pkt_timebase = format->streams[stream_]->time_base;
    if ((code = avcodec_parameters_to_context(decoder_.get(), format->streams[stream_]->codecpar)) <
            0 ||
        (code = avcodec_open2(decoder_.get(), codec, nullptr)) < 0) {
        error = "cannot decode its sound: " + av::error_text(code);
        return false;
    }
    return true;
}

// The converter is set up from the first frame, which says what the decoder makes.
bool FileSoundReader::convert(const AVFrame* frame) {
    // A null `frame` drains the converter. False means failure, or nothing left to drain.
    if (!resampler_) {
        if (frame == nullptr) return false;
        AVChannelLayout layout{};
        // The converter needs a definite layout, so a bare channel count gets the usual one for
        // it: 2 channels become stereo.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* swr = nullptr;
        const int code = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, sample_rate_,
                                             &layout, static_cast<AVSampleFormat>(frame->format),
                                             frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // Handed over before the check, so that a converter that fails to start is still freed.
        resampler_.reset(swr);
        if (code < 0 || swr_init(swr) < 0) return false;
    }
    const int in = frame != nullptr ? frame->nb_samples : 0;
    // An upper bound, counting what the converter holds back. The buffer grows by that much and is
    // then cut to what was made: with room for 1200 and 1114 made, it grows by 2400 floats and
    // keeps 2228.
    const int room = swr_get_out_samples(resampler_.get(), in);
    if (room <= 0) return frame != nullptr;
    const std::size_t start = buffer_.size();
    buffer_.resize(start + 2 * static_cast<std::size_t>(room));
    auto* out = reinterpret_cast<std::uint8_t*>(buffer_.data() + start);
    const int made = swr_convert(
        resampler_.get(), &out, room,
        frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, in);
    buffer_.resize(start + 2 * static_cast<std::size_t>(std::max(made, 0)));
    return made >= 0;
}

// Drops what was read, then goes on until there are samples or the end; one frame may yield none
// while the converter holds them back.
bool FileSoundReader::decode_more() {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
    while (buffer_.empty() && !ended_) {
        int code = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (code >= 0) {
            if (!convert(frame_.get())) ended_ = true;
            av_frame_unref(frame_.get());
            continue;
        }
        if (code == AVERROR_EOF) {
            // What the converter still holds, then nothing more.
            if (resampler_) convert(nullptr);
            ended_ = true;
            continue;
        }
        // The decoder has had its last packet, so any code but a frame or its end would repeat for
        // ever.
        if (input_ended_) {
            ended_ = true;
            continue;
        }
        // A damaged packet is left out; a read error ends the sound as its end would.
        code = av_read_frame(format_.get(), packet_.get());
        if (code < 0) {
            input_ended_ = true;
            // A null packet makes the decoder give up the frames it still holds before it reports
            // its end.
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
    return !buffer_.empty();
}

std::size_t FileSoundReader::read(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames && (taken_ < buffer_.size() || decode_more())) {
        // Counted in frames, two floats each; `taken_` stays even because samples are added and
        // taken in pairs. Asked for 1000 with 1536 floats waiting, the first pass copies 768
        // frames and the next at most 232.
        const std::size_t n = std::min(frames - done, (buffer_.size() - taken_) / 2);
        std::memcpy(out + 2 * done, buffer_.data() + taken_, n * 2 * sizeof(float));
        taken_ += 2 * n;
        done += n;
    }
    return done;
}

}  // namespace render
