// Video whose repeated frames are written as packets that show the last picture again, without
// the encoder: decoded frame by frame with every error check on, each frame is the picture of
// its screen, the frame count and times are those of one frame per screen frame, and the
// repeats are the short packets that show the picture again.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/encoders/media_file.h"

namespace render {
namespace {

namespace fs = std::filesystem;

// A grey screen with a block of one colour where the pads would be.
std::shared_ptr<const Image> screen(std::array<std::uint8_t, 3> block) {
    auto image =
        std::make_shared<Image>(Image{320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 128), {}});
    for (int y = 80; y < 120; ++y)
        for (int x = 140; x < 180; ++x)
            for (int c = 0; c < 3; ++c)
                image->rgb[(static_cast<std::size_t>(y) * 320 + x) * 3 + c] = block[c];
    return image;
}

struct ScreenRun {
    std::shared_ptr<const Image> screen;
    int frames;
    std::array<std::uint8_t, 3> block;
};

struct Decoded {
    std::vector<int> packet_sizes;
    std::vector<bool> key_packets;
    std::vector<std::int64_t> times;             // of each frame, in frames
    std::vector<std::vector<std::uint8_t>> rgb;  // of each frame, 640 x 480
    int errors = 0;
};

// Every packet through the decoder with every error check on: any fault in a packet counts.
Decoded decode_strictly(const fs::path& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        ++d.errors;
        avformat_close_input(&format);
        return d;
    }
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    av::Codec c(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(c.get(), stream->codecpar);
    c->pkt_timebase = stream->time_base;
    c->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE |
                         AV_EF_CAREFUL | AV_EF_COMPLIANT;
    c->thread_count = 1;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) ++d.errors;
    const double frame = av_q2d(av_inv_q(stream->avg_frame_rate)) / av_q2d(stream->time_base);
    SwsContext* sws = nullptr;
    av::Packet packet(av_packet_alloc());
    av::Frame picture(av_frame_alloc());
    const auto take = [&](const AVPacket* p) {
        if (avcodec_send_packet(c.get(), p) < 0) ++d.errors;
        while (avcodec_receive_frame(c.get(), picture.get()) >= 0) {
            if (picture->decode_error_flags != 0) ++d.errors;
            d.times.push_back(std::llround(
                static_cast<double>(picture->best_effort_timestamp - stream->start_time) / frame));
            sws = sws_getCachedContext(sws, picture->width, picture->height,
                                       static_cast<AVPixelFormat>(picture->format), 640, 480,
                                       AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            std::vector<std::uint8_t> rgb(640 * 480 * 3);
            std::uint8_t* planes[] = {rgb.data()};
            const int strides[] = {640 * 3};
            sws_scale(sws, picture->data, picture->linesize, 0, picture->height, planes, strides);
            d.rgb.push_back(std::move(rgb));
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            d.packet_sizes.push_back(packet->size);
            d.key_packets.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            take(packet.get());
        }
        av_packet_unref(packet.get());
    }
    take(nullptr);
    sws_freeContext(sws);
    avformat_close_input(&format);
    return d;
}

bool near(const std::uint8_t* pixel, std::array<std::uint8_t, 3> wanted) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(pixel[c] - wanted[c]) > 12) return false;
    return true;
}

// The frames that x264 says it encoded, from the summary it logs as it closes ("frame P:5 ...").
class X264Frames {
  public:
    X264Frames() {
        count_ = 0;
        av_log_set_callback(&X264Frames::log);
    }
    ~X264Frames() { av_log_set_callback(av_log_default_callback); }
    X264Frames(const X264Frames&) = delete;
    X264Frames& operator=(const X264Frames&) = delete;
    [[nodiscard]] int count() const { return count_; }

  private:
    static void log(void* from, int level, const char* format, va_list args) {
        char line[1024];
        int prefix = 1;
        av_log_format_line2(from, level, format, args, line, sizeof line, &prefix);
        const std::string text = line;
        const std::size_t at = text.find("] frame ");
        int frames = 0;
        if (text.starts_with("[libx264") && at != std::string::npos &&
            std::sscanf(text.c_str() + at, "] frame %*c:%d", &frames) == 1)
            count_ += frames;
    }
    static inline std::atomic<int> count_{0};
};

struct Case {
    const char* file;
    bool yuv444;
    int most_repeat_bytes;  // the largest packet that shows a picture again, but a key frame's
};

TEST(RenderRepeats, StillScreensAreShownAgainWithoutTheEncoder) {
    const Case cases[] = {
        {"a.mp4", false, 16}, {"b.mp4", true, 16}, {"c.mkv", false, 16},
        {"d.webm", false, 1}, {"e.webm", true, 1}, {"f.mov", false, 1 << 20},
    };
    const std::array<std::uint8_t, 3> red = {230, 20, 20}, green = {20, 230, 20},
                                      blue = {20, 20, 230};
    // Runs long enough to wrap H.264's frame numbers and to cross from one piece to the next;
    // a screen shown again as a new picture; a screen of a single frame.
    const std::vector<ScreenRun> runs = {{screen(red), 300, red},   {screen(green), 45, green},
                                         {screen(red), 20, red},    {screen(blue), 1, blue},
                                         {screen(green), 1, green}, {screen(blue), 70, blue}};
    const fs::path dir =
        fs::temp_directory_path() / ("padstage-repeats-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MediaSettings settings;
        settings.path = (dir / c.file).string();
        settings.size = {640, 480};
        settings.sound = false;
        settings.yuv444 = c.yuv444;
        settings.processors = 4;
        const X264Frames encoded;
        MediaFile file(settings);
        ASSERT_TRUE(file.open()) << file.error();
        for (const ScreenRun& r : runs)
            ASSERT_TRUE(file.add_frames(r.screen, static_cast<std::uint64_t>(r.frames)));
        ASSERT_TRUE(file.finish()) << file.error();
        // H.264 encodes the first frame of each screen and of each key interval alone.
        if (std::string(c.file).ends_with("mp4") || std::string(c.file).ends_with("mkv")) {
            EXPECT_EQ(encoded.count(), 7);
        }

        const Decoded d = decode_strictly(settings.path);
        EXPECT_EQ(d.errors, 0);
        std::size_t total = 0;
        for (const ScreenRun& r : runs) total += static_cast<std::size_t>(r.frames);
        ASSERT_EQ(d.rgb.size(), total);
        ASSERT_EQ(d.packet_sizes.size(), total);
        std::size_t at = 0;
        for (const ScreenRun& r : runs) {
            for (int i = 0; i < r.frames; ++i, ++at) {
                SCOPED_TRACE("frame " + std::to_string(at));
                EXPECT_EQ(d.times[at], static_cast<std::int64_t>(at));
                const std::uint8_t* centre = &d.rgb[at][(240 * 640 + 320) * 3];
                const std::uint8_t* corner = &d.rgb[at][(40 * 640 + 40) * 3];
                EXPECT_TRUE(near(centre, r.block) && near(corner, {128, 128, 128}));
                if (i == 0) continue;
                EXPECT_EQ(d.rgb[at], d.rgb[at - 1]);
                if (!d.key_packets[at]) {
                    EXPECT_LE(d.packet_sizes[at], c.most_repeat_bytes);
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace render
