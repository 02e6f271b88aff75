// Small helpers around the FFmpeg libraries: owners for their objects, their error texts, and
// the conversion of RGB pictures into an encoder's pixel format.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

#include "apps/padstage-render/frame.h"

namespace render::av {

struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeSws {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FreeSwr {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FreeFifo {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
using Packet = std::unique_ptr<AVPacket, FreePacket>;
using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;

// The libraries' text for an error code ("No space left on device").
[[nodiscard]] std::string error_text(int code);

// The libraries keep quiet: every failure is reported by the program in its own words.
void quiet();

// RGB pictures of one size as frames of another pixel format, of the same size.
class PictureConverter {
  public:
    PictureConverter() = default;
    // False when the conversion is not available.
    bool open(int width, int height, AVPixelFormat format);
    // A new reference-counted frame; null when memory ran out.
    [[nodiscard]] Frame convert(const Image& image) const;

  private:
    std::unique_ptr<SwsContext, FreeSws> sws_;
    int width_ = 0, height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
};

}  // namespace render::av
