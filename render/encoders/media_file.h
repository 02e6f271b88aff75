// A video or sound file made by the FFmpeg libraries in this process: frames and sound are
// encoded as they come, and the packets of both streams go through the muxer's interleaving
// with their exact timestamps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_file/output_file.h"
#include "render/encoders/av.h"
#include "render/encoders/sound_pieces.h"
#include "render/encoders/video_pieces.h"
#include "render/run/encoders.h"
#include "render/run/sink.h"

namespace render {

class MediaFile final : public Sink {
  public:
    explicit MediaFile(MediaSettings settings);
    ~MediaFile() override;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    // Finds the encoders, makes the file and writes its header; false with error() set.
    bool open() override;

    bool add_sound(std::span<const float> samples) override;
    bool add_frames(const std::shared_ptr<const Image>& screen, std::uint64_t count) override;
    bool finish() override;
    void discard() override;
    [[nodiscard]] bool wants_frames() const override { return pieces_ != nullptr; }
    [[nodiscard]] bool wants_sound() const override { return settings_.sound; }

  private:
    struct Stream {
        av::Codec codec;
        AVStream* stream = nullptr;
    };
    av::Codec open_video_encoder(const AVCodec* codec, std::string& error) const;
    av::Codec open_audio_encoder(const AVCodec* codec, std::string& error) const;
    [[nodiscard]] std::uint64_t frames_per_piece(bool h264, bool repeats) const;
    bool add_video_stream(const char* encoder);
    bool add_audio_stream(const char* encoder);
    bool add_stream(Stream& s);
    bool encode(Stream& s, const AVFrame* frame);
    bool write_packet(Stream& s, AVPacket* packet);
    bool convert_sound(const std::uint8_t* const* input, int frames);
    bool encode_sound(bool all);
    bool finish_sound();
    bool failed(const std::string& what, int code);
    bool open_file();
    void close();

    MediaSettings settings_;
    std::unique_ptr<output::File> file_;
    AVFormatContext* format_ = nullptr;
    bool own_io_ = false;   // format_->pb writes through file_, to a pipe or device
    Stream video_, audio_;  // the video's encoder only describes the stream; pieces_ encode
    std::unique_ptr<VideoPieces> pieces_;
    std::unique_ptr<SoundPieces> sound_pieces_;  // for AAC; other sound is encoded by audio_
    std::unique_ptr<SwrContext, av::FreeSwr> resampler_;
    std::unique_ptr<AVAudioFifo, av::FreeFifo> fifo_;
    std::vector<std::vector<std::uint8_t>> scratch_;  // converted sound, one buffer a plane
    std::int64_t next_sample_ = 0;
    av::Packet packet_;
};

}  // namespace render
