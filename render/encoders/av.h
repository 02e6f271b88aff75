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
#include <vector>

#include "render/run/frame.h"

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

// Sends a frame to an encoder (null: the end) and adds the packets it has ready; false, with a
// message, when it failed.
bool encode(AVCodecContext& codec, const AVFrame* frame, std::vector<Packet>& packets,
            std::string& error);

// A new reference-counted picture frame; null when memory ran out.
[[nodiscard]] Frame picture_frame(int width, int height, AVPixelFormat format);

struct FreeBufferPool {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};

// Picture frames of one size and format whose memory is used again once every holder of a frame
// (an encoder may keep one) has let it go: a run of thousands of large pictures then neither
// maps fresh memory for each nor leaves the allocator's heaps scattered with their pages.
class FramePool {
  public:
    FramePool() = default;
    // False when the size and format make no picture.
    bool open(int width, int height, AVPixelFormat format);
    // Null when memory ran out.
    [[nodiscard]] Frame get() const;

  private:
    std::unique_ptr<AVBufferPool, FreeBufferPool> pool_;
    int width_ = 0, height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
};

// RGB pictures of one size as frames of another pixel format, of the same size; with `alpha`,
// their transparency too.
class PictureConverter {
  public:
    PictureConverter() = default;
    // False when the conversion is not available.
    bool open(int width, int height, AVPixelFormat format, bool alpha = false);
    // A new reference-counted frame; null when memory ran out.
    [[nodiscard]] Frame convert(const Image& image) const;
    // The picture drawn into `frame`, of the converter's size and format; null when it is.
    [[nodiscard]] Frame convert(const Image& image, Frame frame) const;

  private:
    std::unique_ptr<SwsContext, FreeSws> sws_;
    int width_ = 0, height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    bool alpha_ = false;
};

// True when the pixel format has an alpha channel.
[[nodiscard]] bool has_alpha(AVPixelFormat format);

// Screens of few colours drawn straight into 4:4:4 or 4:2:0 frames: each screen pixel a sharp
// block (the frame pixel takes the screen pixel under its centre), black around the picture
// area. In 4:4:4 these are the very values PictureConverter gives the same picture; in 4:2:0
// each colour sample is the mean of the four pixels' it covers. Each colour is converted once,
// not each pixel of the frame.
class PaletteConverter {
  public:
    PaletteConverter() = default;
    // False when the conversion is not available (a format other than 8-bit 4:4:4 or 4:2:0).
    bool open(const FrameSize& size, AVPixelFormat format);
    // Draws `screen` into `frame`, a buffer of the size and format opened; false, with nothing
    // drawn, when the screen has more colours than this converter holds.
    bool draw(const Image& screen, AVFrame& frame) const;

    static constexpr int kMostColours = 256 + 1;  // a palette's, and black for the bars

  private:
    struct Colours;
    bool find_colours(const Image& screen, Colours& colours) const;
    [[nodiscard]] int screen_row(int y, int screen_height) const;
    [[nodiscard]] std::vector<int> screen_columns(int screen_width) const;
    // Plane `p` from the value `v` of each slot, a sample a pixel.
    void draw_full(const Image& screen, const Colours& colours, const std::uint8_t* v,
                   AVFrame& frame, int p) const;
    // Both colour planes of 4:2:0 from the values `u` and `v` of each slot.
    void draw_halved(const Image& screen, const Colours& colours, const std::uint8_t* u,
                     const std::uint8_t* v, AVFrame& frame) const;

    std::unique_ptr<SwsContext, FreeSws> sws_;  // a row of kMostColours colours, to 4:4:4
    FrameSize size_{0, 0};
    bool halved_ = false;  // 4:2:0
};

}  // namespace render::av
