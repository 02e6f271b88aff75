#include "render/encoders/media_file.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "render/encoders/repeats.h"

namespace render {
namespace {

constexpr int kFallbackAudioFrame = 4096;  // for encoders that take any number of samples
constexpr double kVp9PieceSeconds = 10;    // of VP9 video encoded by one encoder
// Frames from one H.264 key frame to the next (the encoder's own default), and so of a piece.
constexpr int kH264KeyInterval = 250;
// The largest pictures whose pieces are as long as those above.
constexpr double kH264PiecePixels = 1280 * 960;  // the default size
constexpr double kVp9PiecePixels = 640 * 480;
constexpr double kFewestFramesInAPiece = 25;
constexpr unsigned kMostH264Pieces = 6;  // encoded at once; ProRes and FFV1 alike
// The encoders at work at once times their pictures' pixels, at most: each encoder holds a
// few pictures of its own (x264 about 110 MB at 3840 x 2160), so larger pictures take fewer.
constexpr double kMostPixelsAtOnce = 2 * 3840 * 2160;
// Constant-quality factors, lower is better: sharp and flat-coloured pictures stay clean.
constexpr int kDefaultH264Quality = 16;
constexpr int kDefaultVp9Quality = 24;
constexpr int kProresQuantizer = 4;
constexpr unsigned kMostVp9Pieces = 3;
constexpr unsigned kVp9ThreadsInAPiece = 2;
constexpr int kSoundPieceFrames = 430;  // of AAC, 1024 samples each: ten seconds
constexpr unsigned kMostSoundPieces = 5;

struct Codecs {
    const char* ending;
    const char* video;  // null for sound alone
    const char* audio;
    const char* video_name;  // for messages
    const char* audio_name;
};

// What each kind of file holds: what browsers and editors take.
constexpr Codecs kCodecs[] = {
    {".mp4", "libx264", "aac", "H.264 (libx264)", "AAC"},
    {".mov", "prores_ks", "pcm_s16le", "ProRes (prores_ks)", "PCM"},
    {".mkv", "libx264", "aac", "H.264 (libx264)", "AAC"},
    {".webm", "libvpx-vp9", "libopus", "VP9 (libvpx)", "Opus (libopus)"},
    {".flac", nullptr, "flac", "", "FLAC"},
    {".ogg", nullptr, "libvorbis", "", "Vorbis (libvorbis)"},
    {".opus", nullptr, "libopus", "", "Opus (libopus)"},
};
// Videos with transparency, where their kind of file takes another encoder for it.
constexpr Codecs kTransparentCodecs[] = {
    {".mkv", "ffv1", "aac", "FFV1", "AAC"},
};

// Opens encoders with `open`, each checked to make the stream headers of `first`, so that the
// packets of all of them join into its stream.
template <typename Open>
auto alike(Open open, const AVCodecContext* first) {
    return [open, first](std::string& why) {
        av::Codec c = open(why);
        if (c && (c->extradata_size != first->extradata_size ||
                  (c->extradata_size > 0 &&
                   std::memcmp(c->extradata, first->extradata,
                               static_cast<std::size_t>(c->extradata_size)) != 0))) {
            why = std::string("the ") + c->codec->name + " encoder's stream headers differ";
            c.reset();
        }
        return c;
    };
}

// A new encoder of `codec`, to be set up; null, with a message, when memory ran out.
av::Codec new_encoder(const AVCodec* codec, std::string& error) {
    av::Codec context(avcodec_alloc_context3(codec));
    if (!context) error = "out of memory";
    return context;
}

// Starts a set-up encoder with its options, which are freed; null, with a message, when it
// cannot start.
av::Codec started(av::Codec context, AVDictionary* options, std::string& error) {
    const int code = avcodec_open2(context.get(), context->codec, &options);
    av_dict_free(&options);
    if (code < 0) {
        error = std::string("cannot start the ") + context->codec->name +
                " encoder: " + av::error_text(code);
        context.reset();
    }
    return context;
}

const Codecs* codecs_for(const std::string& path, bool alpha) {
    if (alpha)
        for (const Codecs& c : kTransparentCodecs)
            if (path.ends_with(c.ending)) return &c;
    for (const Codecs& c : kCodecs)
        if (path.ends_with(c.ending)) return &c;
    return nullptr;
}

// The encoder's pixel format: 4:2:0, which every player takes, shares a colour between four
// pixels; 4:4:4 keeps the colour of every pixel. ProRes is 4:4:4 in ten bits; FFV1 keeps the
// RGB values themselves.
AVPixelFormat pixel_format_for(AVCodecID codec, bool yuv444, bool alpha) {
    switch (codec) {
        case AV_CODEC_ID_PRORES:
            return alpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
        case AV_CODEC_ID_FFV1:
            return AV_PIX_FMT_BGRA;
        case AV_CODEC_ID_VP9:
            if (alpha) return AV_PIX_FMT_YUVA420P;
            break;
        default:
            break;
    }
    return yuv444 ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
}

AVSampleFormat sample_format_for(const AVCodec* codec) {
    const AVSampleFormat* formats = codec->sample_fmts;
    if (formats == nullptr) return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT})
        for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted) return wanted;
    return formats[0];
}

// The sound's own rate when the encoder takes it, else the nearest rate above it.
int sample_rate_for(const AVCodec* codec, int rate) {
    const int* rates = codec->supported_samplerates;
    if (rates == nullptr) return rate;
    int best = 0;
    for (const int* r = rates; *r != 0; ++r) {
        if (*r == rate) return rate;
        if (*r > rate && (best == 0 || *r < best)) best = *r;
    }
    return best != 0 ? best : rates[0];
}

}  // namespace

MediaFile::MediaFile(MediaSettings settings) : settings_(std::move(settings)) {}

MediaFile::~MediaFile() {
    close();
}

// The message says what failed, then the libraries' reason; a failed write is told by the
// reason alone ("No space left on device").
bool MediaFile::failed(const std::string& what, int code) {
    if (code == AVERROR(EAGAIN)) return write_failed(settings_.path, EAGAIN);
    const std::string reason = code < 0 ? av::error_text(code) : "";
    return fail(settings_.path, what.empty()     ? reason
                                : reason.empty() ? what
                                                 : what + ": " + reason);
}

bool MediaFile::open() {
    const Codecs* codecs = codecs_for(settings_.path, settings_.alpha);
    if (codecs == nullptr) return fail(settings_.path, "not a kind of file this program makes");
    const char* audio = settings_.lossless_audio ? "flac" : codecs->audio;
    if (codecs->video != nullptr && avcodec_find_encoder_by_name(codecs->video) == nullptr)
        return fail(settings_.path, std::string("the FFmpeg libraries here have no ") +
                                        codecs->video_name + " encoder");
    if (settings_.sound && avcodec_find_encoder_by_name(audio) == nullptr)
        return fail(settings_.path, std::string("the FFmpeg libraries here have no ") +
                                        (settings_.lossless_audio ? "FLAC" : codecs->audio_name) +
                                        " encoder");
    int code = avformat_alloc_output_context2(&format_, nullptr, nullptr, settings_.path.c_str());
    if (code < 0) return failed("no muxer for this kind of file", code);
    // Every packet of both streams is held until the other stream has one as late: the
    // pieces of the video come seconds after the sound of their time.
    format_->max_interleave_delta = 0;
    if (codecs->video != nullptr && !add_video_stream(codecs->video)) return false;
    if (settings_.sound && !add_audio_stream(audio)) return false;
    packet_.reset(av_packet_alloc());
    if (!packet_) return failed("out of memory", AVERROR(ENOMEM));
    if (!open_file()) return false;
    AVDictionary* options = nullptr;
    // An MP4 file whose index comes first plays in a browser before it has all arrived.
    if (settings_.path.ends_with(".mp4")) av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (code < 0) return failed("cannot write the header", code);
    return true;
}

namespace {

constexpr int kStraightBuffer = 1 << 16;

int write_straight(void* file, std::uint8_t* bytes, int size) {
    auto* f = static_cast<output::File*>(file);
    if (f->write(bytes, static_cast<std::size_t>(size))) return size;
    return AVERROR(errno);
}

std::int64_t seek_straight(void* file, std::int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) return -1;
    const off_t at =
        ::lseek(static_cast<output::File*>(file)->fd(), offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

// A regular file is written beside its target by the libraries, which read it back to put
// the MP4 index first, and renamed over it by finish(); a pipe or device through file_, which
// never waits for a reader where a stop cannot end it.
bool MediaFile::open_file() {
    try {
        file_ = std::make_unique<output::File>(settings_.path);
    } catch (const std::system_error& e) {
        return fail(settings_.path,
                    std::string("cannot open it: ") + std::strerror(e.code().value()));
    }
    file_->set_patience(patience());
    if (!file_->straight()) {
        av_freep(&format_->url);
        format_->url = av_strdup(file_->written_path().c_str());
        const int code = avio_open(&format_->pb, format_->url, AVIO_FLAG_WRITE);
        return code >= 0 || failed("cannot open it", code);
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kStraightBuffer));
    format_->pb =
        buffer == nullptr
            ? nullptr
            : avio_alloc_context(buffer, kStraightBuffer, 1, file_.get(), nullptr, write_straight,
                                 file_->seekable() ? seek_straight : nullptr);
    if (format_->pb == nullptr) {
        av_free(buffer);
        return failed("out of memory", AVERROR(ENOMEM));
    }
    own_io_ = true;
    return true;
}

// The stream of an opened encoder.
bool MediaFile::add_stream(Stream& s) {
    s.stream = avformat_new_stream(format_, nullptr);
    if (s.stream == nullptr) return failed("out of memory", AVERROR(ENOMEM));
    s.stream->time_base = s.codec->time_base;
    const int code = avcodec_parameters_from_context(s.stream->codecpar, s.codec.get());
    return code >= 0 || failed("cannot set up the stream", code);
}

// An opened encoder for the pictures; every piece of the video has one of its own, all set
// up alike, so that their streams join into one.
av::Codec MediaFile::open_video_encoder(const AVCodec* codec, std::string& error) const {
    av::Codec context = new_encoder(codec, error);
    if (!context) return context;
    AVCodecContext& c = *context;
    c.width = settings_.size.width;
    c.height = settings_.size.height;
    c.sample_aspect_ratio = {1, 1};
    c.pix_fmt = pixel_format_for(c.codec_id, settings_.yuv444, settings_.alpha);
    const bool rgb = c.pix_fmt == AV_PIX_FMT_BGRA;
    c.color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c.colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_SMPTE170M;
    c.color_primaries = AVCOL_PRI_SMPTE170M;
    c.color_trc = AVCOL_TRC_SMPTE170M;
    int num = 0, den = 0;
    av_reduce(&num, &den, static_cast<std::int64_t>(settings_.fps.num),
              static_cast<std::int64_t>(settings_.fps.den), INT32_MAX);
    c.framerate = {num, den};
    c.time_base = {den, num};
    c.thread_count = 1;  // the pieces use the cores (VP9: see below)
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (c.codec_id == AV_CODEC_ID_H264) {
        // Constant quality without look-ahead; the 8x8 transform makes the stream High
        // profile, which hardware decoders expect. x264 sets the level from the size and rate.
        c.gop_size = kH264KeyInterval;
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set_int(&options, "qp", settings_.quality.value_or(kDefaultH264Quality), 0);
        av_dict_set(&options, "x264-params", "8x8dct=1:force-cfr=1", 0);
    } else if (c.codec_id == AV_CODEC_ID_PRORES) {
        // A fixed fine quantizer: flat colours take few bits.
        av_dict_set(&options, "profile", "4444", 0);
        c.flags |= AV_CODEC_FLAG_QSCALE;
        c.global_quality = FF_QP2LAMBDA * kProresQuantizer;
    } else if (c.codec_id == AV_CODEC_ID_FFV1) {
        c.gop_size = 1;  // every frame stands alone
    } else {
        c.bit_rate = 0;
        av_dict_set_int(&options, "crf", settings_.quality.value_or(kDefaultVp9Quality), 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
        // Each piece's rows on two threads, in two columns of tiles.
        c.thread_count = kVp9ThreadsInAPiece;
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "1", 0);
    }
    return started(std::move(context), options, error);
}

// Short pieces keep every thread busy on a short song and end the run soon after its last
// frame; an H.264 piece is as short as it can be without adding a key frame. Where a still
// screen's frames are shown again without the encoder (`repeats`), a piece's work is in the
// pictures it holds, which VideoPieces bounds; else larger pictures take longer pieces still,
// so pieces get shorter in proportion. Either way a piece is about a second of one encoder's
// work at most, which is also the most that finishing a run waits for each piece in flight.
std::uint64_t MediaFile::frames_per_piece(bool h264, bool repeats) const {
    const double pixels = double{1} * settings_.size.width * settings_.size.height;
    const double fps =
        static_cast<double>(settings_.fps.num) / static_cast<double>(settings_.fps.den);
    const double shorter =
        repeats ? 1.0 : std::min(1.0, (h264 ? kH264PiecePixels : kVp9PiecePixels) / pixels);
    const double frames = (h264 ? kH264KeyInterval : kVp9PieceSeconds * fps) * shorter;
    return static_cast<std::uint64_t>(std::max(frames, kFewestFramesInAPiece));
}

bool MediaFile::add_video_stream(const char* encoder) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    std::string error;
    video_.codec = open_video_encoder(codec, error);
    if (!video_.codec) return fail(settings_.path, error);
    if (!add_stream(video_)) return false;
    video_.stream->avg_frame_rate = video_.codec->framerate;
    video_.stream->r_frame_rate = video_.codec->framerate;
    auto open = alike([this, codec](std::string& why) { return open_video_encoder(codec, why); },
                      video_.codec.get());
    // Half the cores, leaving the rest to the emulation and the sound; VP9's encoders need
    // tens of megabytes each, so fewer of them, each on two threads; and no more than hold
    // kMostPixelsAtOnce.
    const auto cores = static_cast<unsigned>(std::max(2, settings_.processors));
    const bool h264 = codec->id == AV_CODEC_ID_H264;
    const unsigned by_cores = codec->id == AV_CODEC_ID_VP9
                                  ? std::clamp(cores / 2 / kVp9ThreadsInAPiece, 1u, kMostVp9Pieces)
                                  : std::min(cores / 2, kMostH264Pieces);
    const auto by_memory = static_cast<unsigned>(std::max(
        1.0, kMostPixelsAtOnce / (double{1} * settings_.size.width * settings_.size.height)));
    const bool repeats = repeats_for(*video_.codec) != nullptr;
    pieces_ = std::make_unique<VideoPieces>(
        open, [this](AVPacket* p) { return write_packet(video_, p); }, settings_.size,
        video_.codec->pix_fmt, frames_per_piece(h264, repeats),
        static_cast<int>(std::min(by_cores, by_memory)), cut_short_flag());
    return true;
}

// An opened encoder for the sound; each piece of AAC sound has one of its own, all set up alike.
av::Codec MediaFile::open_audio_encoder(const AVCodec* codec, std::string& error) const {
    av::Codec context = new_encoder(codec, error);
    if (!context) return context;
    AVCodecContext& c = *context;
    c.sample_fmt = sample_format_for(codec);
    c.sample_rate = sample_rate_for(codec, settings_.sample_rate);
    c.time_base = {1, c.sample_rate};
    av_channel_layout_default(&c.ch_layout, 2);
    AVDictionary* options = nullptr;
    if (c.codec_id == AV_CODEC_ID_AAC) {
        c.bit_rate = 192'000;
        av_dict_set(&options, "aac_coder", "fast", 0);
    } else if (c.codec_id == AV_CODEC_ID_OPUS) {
        c.bit_rate = 160'000;
    } else if (c.codec_id == AV_CODEC_ID_VORBIS) {
        c.bit_rate = 192'000;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return started(std::move(context), options, error);
}

bool MediaFile::add_audio_stream(const char* encoder) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    std::string error;
    audio_.codec = open_audio_encoder(codec, error);
    if (!audio_.codec) return fail(settings_.path, error);
    AVCodecContext& c = *audio_.codec;
    if (!add_stream(audio_)) return false;
    if (c.codec_id == AV_CODEC_ID_AAC) {
        // A third of the cores: one AAC encoder is slower than the emulation of a busy song.
        const auto cores = static_cast<unsigned>(std::max(2, settings_.processors));
        sound_pieces_ = std::make_unique<SoundPieces>(
            alike([this, codec](std::string& why) { return open_audio_encoder(codec, why); }, &c),
            [this](AVPacket* p) { return write_packet(audio_, p); }, kSoundPieceFrames,
            static_cast<int>(std::clamp(cores / 3, 1u, kMostSoundPieces)));
    }
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int code = swr_alloc_set_opts2(&swr, &c.ch_layout, c.sample_fmt, c.sample_rate, &stereo,
                                   AV_SAMPLE_FMT_FLT, settings_.sample_rate, 0, nullptr);
    resampler_.reset(swr);
    if (code >= 0) code = swr_init(swr);
    if (code < 0) return failed("cannot convert the sound for the encoder", code);
    fifo_.reset(av_audio_fifo_alloc(c.sample_fmt, 2, kFallbackAudioFrame));
    if (!fifo_) return failed("out of memory", AVERROR(ENOMEM));
    scratch_.resize(av_sample_fmt_is_planar(c.sample_fmt) ? 2 : 1);
    return true;
}

// Sends sound (null: the end) and writes every packet the encoder has ready.
bool MediaFile::encode(Stream& s, const AVFrame* frame) {
    int code = avcodec_send_frame(s.codec.get(), frame);
    if (code < 0) return failed("cannot encode", code);
    while (true) {
        code = avcodec_receive_packet(s.codec.get(), packet_.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) return failed("cannot encode", code);
        if (!write_packet(s, packet_.get())) return false;
    }
}

// The muxer holds back the packets of whichever stream is ahead until the other has caught up.
bool MediaFile::write_packet(Stream& s, AVPacket* packet) {
    av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
    packet->stream_index = s.stream->index;
    const int code = av_interleaved_write_frame(format_, packet);
    if (code < 0) return failed("", code);
    if (&s == &video_) count_frames(1);
    return true;
}

bool MediaFile::add_frames(const std::shared_ptr<const Image>& screen, std::uint64_t count) {
    if (!pieces_ || !error().empty()) return error().empty();
    if (pieces_->add(screen, count)) return true;
    return error().empty() ? fail(settings_.path, pieces_->error()) : false;
}

bool MediaFile::add_sound(std::span<const float> samples) {
    if (!error().empty() || !settings_.sound) return error().empty();
    const auto* input = reinterpret_cast<const std::uint8_t*>(samples.data());
    return convert_sound(&input, static_cast<int>(samples.size() / 2)) && encode_sound(false);
}

// Converts to the encoder's format and rate, into the queue of samples to encode; no input
// drains the converter.
bool MediaFile::convert_sound(const std::uint8_t* const* input, int frames) {
    const AVSampleFormat format = audio_.codec->sample_fmt;
    const int room = swr_get_out_samples(resampler_.get(), frames);
    if (room <= 0) return true;
    const int plane_bytes = room * av_get_bytes_per_sample(format) * (scratch_.size() == 1 ? 2 : 1);
    std::uint8_t* planes[2] = {};
    for (std::size_t p = 0; p < scratch_.size(); ++p) {
        scratch_[p].resize(static_cast<std::size_t>(plane_bytes));
        planes[p] = scratch_[p].data();
    }
    const int made = swr_convert(resampler_.get(), planes, room,
                                 const_cast<const std::uint8_t**>(input), frames);
    if (made < 0) return failed("cannot convert the sound", made);
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), made) < made)
        return failed("out of memory", AVERROR(ENOMEM));
    return true;
}

// Encodes whole encoder frames from the queue; `all` encodes a last short one too.
bool MediaFile::encode_sound(bool all) {
    AVCodecContext& c = *audio_.codec;
    const int frame_size =
        c.frame_size > 0 && !(c.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
            ? c.frame_size
            : kFallbackAudioFrame;
    while (av_audio_fifo_size(fifo_.get()) >= frame_size ||
           (all && av_audio_fifo_size(fifo_.get()) > 0)) {
        av::Frame frame(av_frame_alloc());
        if (!frame) return failed("out of memory", AVERROR(ENOMEM));
        frame->nb_samples = std::min(frame_size, av_audio_fifo_size(fifo_.get()));
        frame->format = c.sample_fmt;
        frame->sample_rate = c.sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c.ch_layout);
        int code = av_frame_get_buffer(frame.get(), 0);
        if (code < 0) return failed("out of memory", code);
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
        frame->pts = next_sample_;
        next_sample_ += frame->nb_samples;
        if (!sound_pieces_) {
            if (!encode(audio_, frame.get())) return false;
        } else if (!sound_pieces_->add(std::move(frame))) {
            return fail(settings_.path, sound_pieces_->error());
        }
    }
    return true;
}

bool MediaFile::finish_sound() {
    if (!convert_sound(nullptr, 0) || !encode_sound(true)) return false;
    if (sound_pieces_ && !sound_pieces_->finish())
        return fail(settings_.path, sound_pieces_->error());
    return sound_pieces_ || encode(audio_, nullptr);
}

bool MediaFile::finish() {
    if (!error().empty() || format_ == nullptr) return false;
    if (settings_.sound && !finish_sound()) return false;
    if (pieces_ && !pieces_->finish())
        return error().empty() ? fail(settings_.path, pieces_->error()) : false;
    int code = av_write_trailer(format_);
    if (code < 0) return failed("cannot complete the file", code);
    avio_flush(format_->pb);
    code = format_->pb->error;
    if (code >= 0 && !own_io_) code = avio_closep(&format_->pb);
    if (code < 0) return failed("cannot complete the file", code);
    close();
    if (!file_->commit()) return failed("cannot complete the file", AVERROR(errno));
    return true;
}

// What was written goes; the name keeps what it held before.
void MediaFile::discard() {
    close();
    file_.reset();
}

void MediaFile::close() {
    pieces_.reset();
    sound_pieces_.reset();
    if (format_ == nullptr) return;
    if (own_io_ && format_->pb != nullptr) {
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
    } else if (format_->pb != nullptr) {
        avio_closep(&format_->pb);
    }
    avformat_free_context(format_);
    format_ = nullptr;
}

}  // namespace render
