/*
 * Reads finished pictures, sounds and videos back into plain memory so that tests can check them.
 * decode_media opens the container and hands it to a Reader, which sends each packet to the
 * decoder of its stream and collects the frames as pictures, samples and timing in one Media.
 * Pictures from video and from PNG files pass through the same split, so both give RGB bytes with
 * a separate alpha list. Failures are not thrown: the caller gets a result that is empty or only
 * partly filled and has to check it.
 */
#include "media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <string>

namespace render_test {
namespace {

// RGB or RGBA bytes as a picture.
Picture split(int width, int height, const std::vector<std::uint8_t>& bytes, bool alpha) {
    // Without transparency the alpha list stays empty, which is how a caller can tell the two
    // kinds apart. With it, pixel 1 takes bytes 4 to 6 as colour and byte 7 as alpha. The rows
    // must be packed without padding.
    Picture p{width, height, {}, {}};
    if (!alpha) {
        p.rgb = bytes;
        return p;
    }
    const std::size_t pixels = bytes.size() / 4;
    p.rgb.resize(pixels * 3);
    p.alpha.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::copy_n(&bytes[4 * i], 3, &p.rgb[3 * i]);
        p.alpha[i] = bytes[4 * i + 3];
    }
    return p;
}

// Until open finds a stream, the context is null; after a failed search the index is negative. No
// packet has a negative stream index, so a missing stream is never decoded. Freeing a null context
// does nothing.
struct Decoder {
    AVCodecContext* context = nullptr;
    int index = -1;
    ~Decoder() { avcodec_free_context(&context); }
    bool open(AVFormatContext* format, AVMediaType type) {
        index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
        if (index < 0) return false;
        const AVCodecParameters* p = format->streams[index]->codecpar;
        // FFmpeg's own VP9 decoder leaves out the transparency that libvpx's reads.
        const AVDictionaryEntry* alpha =
            av_dict_get(format->streams[index]->metadata, "alpha_mode", nullptr, 0);
        const AVCodec* codec =
            p->codec_id == AV_CODEC_ID_VP9 && alpha != nullptr && std::string(alpha->value) == "1"
                ? avcodec_find_decoder_by_name("libvpx-vp9")
                : avcodec_find_decoder(p->codec_id);
        context = avcodec_alloc_context3(codec);
        context->pkt_timebase = format->streams[index]->time_base;
        // The stream's parameters, such as the size and the codec's extra data, must be in the
        // context before the codec is opened.
        return avcodec_parameters_to_context(context, p) >= 0 &&
               avcodec_open2(context, codec, nullptr) >= 0;
    }
};

// Keeps references to media and keep, so both must outlive it; decode_media runs it as a temporary
// within one statement.
class Reader {
  public:
    Reader(AVFormatContext* format, Media& media, const std::function<bool(std::int64_t)>& keep)
        : format_(format), media_(media), keep_(keep) {}
    ~Reader() {
        sws_freeContext(sws_);
        swr_free(&swr_);
    }

    void run() {
        if (video_.open(format_, AVMEDIA_TYPE_VIDEO)) {
            const AVStream* s = format_->streams[video_.index];
            media_.video_codec = avcodec_get_name(s->codecpar->codec_id);
            media_.pixel_format =
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(s->codecpar->format));
            const char* profile = avcodec_profile_name(s->codecpar->codec_id, s->codecpar->profile);
            media_.profile = profile != nullptr ? profile : "";
            media_.level = s->codecpar->level;
            media_.width = s->codecpar->width;
            media_.height = s->codecpar->height;
            media_.r_frame_rate = {s->r_frame_rate.num, s->r_frame_rate.den};
            media_.avg_frame_rate = {s->avg_frame_rate.num, s->avg_frame_rate.den};
        }
        if (audio_.open(format_, AVMEDIA_TYPE_AUDIO))
            media_.audio_codec =
                avcodec_get_name(format_->streams[audio_.index]->codecpar->codec_id);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(format_, packet) >= 0) {
            // Each packet belongs to one stream; those of other streams are dropped. The packet is
            // unreferenced on each turn because av_read_frame fills it anew.
            if (packet->stream_index == video_.index) decode(video_, packet, frame);
            if (packet->stream_index == audio_.index) decode(audio_, packet, frame);
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that no more input follows, and it then gives out the
        // frames it was still holding back. Without this the last frames would be missing from the
        // counts and the sound.
        if (video_.context != nullptr) decode(video_, nullptr, frame);
        if (audio_.context != nullptr) decode(audio_, nullptr, frame);
        av_frame_free(&frame);
        av_packet_free(&packet);
        // first_video_ is still negative when no picture was decoded, and the times are then left
        // as they were. Otherwise the length runs from the start of the first picture to the end
        // of the last.
        if (first_video_ >= 0) {
            media_.video_start = first_video_;
            media_.video_seconds = end_video_ - first_video_;
        }
    }

  private:
    void decode(Decoder& d, const AVPacket* packet, AVFrame* frame) {
        if (avcodec_send_packet(d.context, packet) < 0) return;
        // One packet may yield no frame or several, so frames are taken until the decoder reports
        // an error, which includes its request for more input.
        while (avcodec_receive_frame(d.context, frame) >= 0) {
            const AVRational base = format_->streams[d.index]->time_base;
            // Timestamps count in units of the stream's time base: 45000 at 1/90000 is 0.5
            // seconds. A frame without one is placed at 0.
            const double at =
                frame->best_effort_timestamp == AV_NOPTS_VALUE
                    ? 0
                    : static_cast<double>(frame->best_effort_timestamp) * av_q2d(base);
            if (&d == &video_)
                take_picture(frame, at, static_cast<double>(frame->pkt_duration) * av_q2d(base));
            else
                take_sound(frame, at);
            av_frame_unref(frame);
        }
    }

    void take_picture(const AVFrame* frame, double at, double duration) {
        if (first_video_ < 0) first_video_ = at;
        end_video_ = at + duration;
        // The index counts frames in the order shown, including those not kept, so it goes up
        // before the early return. keep is asked with this number, and an empty keep holds no
        // pictures at all.
        const std::int64_t index = media_.frames++;
        if (frame->key_frame != 0) media_.key_frames.push_back(index);
        if (!keep_ || !keep_(index)) return;
        const auto format = static_cast<AVPixelFormat>(frame->format);
        const bool alpha = (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        // The size is the same on both sides, so only the pixel format changes. The call may free
        // the old context and return a new one when the format or size differs, so its result must
        // replace sws_.
        sws_ = sws_getCachedContext(sws_, frame->width, frame->height, format, frame->width,
                                    frame->height, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
                                    SWS_POINT, nullptr, nullptr, nullptr);
        const std::size_t pixels = static_cast<std::size_t>(frame->width) * frame->height;
        const int bytes = alpha ? 4 : 3;
        std::vector<std::uint8_t> converted(pixels * bytes);
        std::uint8_t* planes[] = {converted.data()};
        // Rows are packed with no padding, as split expects.
        const int strides[] = {frame->width * bytes};
        sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides);
        media_.kept.emplace_back(index, split(frame->width, frame->height, converted, alpha));
    }

    void take_sound(const AVFrame* frame, double at) {
        Sound& s = media_.sound;
        // The converter is set up from the first frame and used for the later ones. It changes the
        // layout to stereo and the samples to interleaved floats but keeps the rate.
        if (swr_ == nullptr) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout layout = frame->ch_layout;
            swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, frame->sample_rate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr);
            swr_init(swr_);
            s.sample_rate = frame->sample_rate;
            s.channels = 2;
            s.start_seconds = at;
        }
        const std::size_t start = s.samples.size();
        s.samples.resize(start + 2 * static_cast<std::size_t>(frame->nb_samples));
        // Taken only after the resize, which may move the samples. A frame of 1024 samples makes
        // room for 2048 floats; the second resize trims that to what the converter really gave, or
        // to nothing if it failed.
        auto* out = reinterpret_cast<std::uint8_t*>(s.samples.data() + start);
        const int made =
            swr_convert(swr_, &out, frame->nb_samples,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        s.samples.resize(start + 2 * static_cast<std::size_t>(std::max(made, 0)));
    }

    AVFormatContext* format_;
    Media& media_;
    const std::function<bool(std::int64_t)>& keep_;
    Decoder video_, audio_;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    // Minus one means no picture has been seen yet.
    double first_video_ = -1, end_video_ = 0;
};

}  // namespace

// The first call reads only the header, which tells whether the file has transparency. The format
// is then set to the 8-bit layout wanted, and this must come before PNG_IMAGE_SIZE, which depends
// on it. A file that cannot be read gives the default Picture.
Picture read_png(const std::filesystem::path& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!read) return p;
    return split(static_cast<int>(image.width), static_cast<int>(image.height), bytes, alpha);
}

// Keeps the file's own number of channels, unlike the sound of a decoded video, which is made
// stereo. libsndfile counts in frames, so the buffer holds frames times channels.
Sound read_sound(const std::filesystem::path& path) {
    Sound s;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return s;
    s.sample_rate = info.samplerate;
    s.channels = info.channels;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, s.samples.data(), info.frames);
    sf_close(file);
    return s;
}

Media decode_media(const std::filesystem::path& path,
                   const std::function<bool(std::int64_t)>& keep) {
    Media media;
    // This setting holds for the whole process, not just for this call.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return media;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        // Set only once the streams are known, so a file that opens but cannot be probed does not
        // count as opened.
        media.opened = true;
        // The temporary Reader is destroyed at the end of this line, which frees its decoders and
        // converters before the container they were opened from is closed.
        Reader(format, media, keep).run();
    }
    avformat_close_input(&format);
    return media;
}

}  // namespace render_test
