#include "apps/padstage-render/av.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace render::av {

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void quiet() {
    av_log_set_level(AV_LOG_QUIET);
}

bool PictureConverter::open(int width, int height, AVPixelFormat format) {
    width_ = width, height_ = height, format_ = format;
    // Full-resolution chroma and exact rounding: flat colours stay flat.
    sws_.reset(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format,
                              SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                              nullptr));
    return sws_ != nullptr;
}

Frame PictureConverter::convert(const Image& image) const {
    Frame frame(av_frame_alloc());
    if (!frame) return frame;
    frame->width = width_;
    frame->height = height_;
    frame->format = format_;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const std::uint8_t* source[] = {image.rgb.data()};
    const int stride[] = {image.width * 3};
    sws_scale(sws_.get(), source, stride, 0, height_, frame->data, frame->linesize);
    return frame;
}

}  // namespace render::av
