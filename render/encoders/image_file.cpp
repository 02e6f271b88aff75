/*
 * Turns one picture into a complete PNG or JPEG in memory, then puts the bytes in place in a
 * single write. Encoding comes first, so a picture that cannot be encoded leaves the target file
 * untouched. The two steps report a bare reason, and write_image() adds the file's name to it.
 */
#include "render/encoders/image_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "output_file/output_file.h"
#include "render/encoders/av.h"
#include "render/run/sink.h"

namespace render {
namespace {

constexpr int kJpegQuality = 2;  // the encoder's quantizer scale: 1 best, 31 worst
constexpr int kPngCompression = 3;

// Case counts: a name ending in .JPG is not matched and gets PNG data.
bool is_jpeg(const std::string& name) {
    return name.ends_with(".jpg") || name.ends_with(".jpeg");
}

}  // namespace

std::vector<std::uint8_t> encode_image(const Image& image, const std::string& name,
                                       std::string& error) {
    const bool jpeg = is_jpeg(name);
    const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
    av::Codec context(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    if (!context) {
        error = std::string("the FFmpeg libraries have no ") + (jpeg ? "JPEG" : "PNG") + " encoder";
        return {};
    }
    context->width = image.width;
    context->height = image.height;
    context->time_base = {1, 1};
    if (jpeg) {
        // Full-range 4:4:4, so that thin lines keep their colour.
        context->pix_fmt = AV_PIX_FMT_YUVJ444P;
        context->color_range = AVCOL_RANGE_JPEG;
        // The flag makes the encoder use global_quality as a fixed quantizer, given in lambda
        // units: 2 * 118 = 236.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * kJpegQuality;
    } else {
        context->pix_fmt = image.alpha.empty() ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGBA;
        context->compression_level = kPngCompression;
    }
    av::PictureConverter converter;
    int code = avcodec_open2(context.get(), codec, nullptr);
    if (code < 0 ||
        !converter.open(image.width, image.height, context->pix_fmt, !image.alpha.empty())) {
        // The converter gives no error code, so when the encoder itself opened, EINVAL stands for
        // the converter's failure.
        error = "cannot start the encoder: " + av::error_text(code < 0 ? code : AVERROR(EINVAL));
        return {};
    }
    const av::Frame frame = converter.convert(image);
    av::Packet packet(av_packet_alloc());
    std::vector<std::uint8_t> bytes;
    code = frame && packet ? avcodec_send_frame(context.get(), frame.get()) : AVERROR(ENOMEM);
    // The null frame ends the input. Without it the loop below would stop at EAGAIN, which counts
    // as a failure here, instead of AVERROR_EOF.
    if (code >= 0) code = avcodec_send_frame(context.get(), nullptr);
    while (code >= 0) {
        code = avcodec_receive_packet(context.get(), packet.get());
        if (code < 0) break;
        bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    // AVERROR_EOF is the one good ending: it means that every packet has been collected.
    if (code != AVERROR_EOF) {
        error = "cannot encode the picture: " + av::error_text(code);
        return {};
    }
    return bytes;
}

bool write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                      std::string& error, const std::function<bool()>& patient) {
    try {
        output::File file(path);
        file.set_patience(patient);
        // Both calls leave their reason in errno, which is read at once, before another call can
        // change it.
        if (file.write(bytes.data(), bytes.size()) && file.commit()) return true;
        error = errno == EAGAIN ? "its reader took no more" : std::strerror(errno);
    } catch (const std::system_error& e) {
        // output::File's constructor reports failure by throwing; here it becomes a message like
        // the others.
        error = std::strerror(e.code().value());
    }
    return false;
}

bool write_image(const std::string& path, const Image& image, std::string& error,
                 const std::function<bool()>& patient) {
    std::string why;
    const std::vector<std::uint8_t> bytes = encode_image(image, path, why);
    // Empty bytes mean that encoding failed and `why` is already set, so nothing is opened or
    // written.
    if (bytes.empty() || !write_whole_file(path, bytes, why, patient)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace render
