/*
 * Turns RGB pictures into an encoder's frames, and frames into packets, through the FFmpeg
 * libraries. One converter runs every pixel through swscale at an unchanged size. The other
 * converts only the distinct colours of a screen, then scales and borders the picture itself by
 * looking those colours up. Either one must have been opened with success before it converts, and
 * the second returns false for a screen with too many colours, which its caller has to handle.
 */
#include "apps/padstage-render/av.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <array>
#include <cstring>
#include <vector>

namespace render::av {
namespace {

// Full-resolution chroma and exact rounding: flat colours stay flat, and a pixel's value depends
// on its colour alone, wherever it is.
constexpr int kScaleFlags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

}  // namespace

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
    sws_.reset(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format, kScaleFlags,
                              nullptr, nullptr, nullptr));
    return sws_ != nullptr;
}

// A null frame flushes the codec. Packets are appended until the codec wants more input (EAGAIN)
// or is flushed (EOF), both of which count as success. Draining that far each time is what leaves
// room for the next frame to be sent. Packets received before a failure stay in the vector.
bool encode(AVCodecContext& codec, const AVFrame* frame, std::vector<Packet>& packets,
            std::string& error) {
    int code = avcodec_send_frame(&codec, frame);
    while (code >= 0) {
        Packet packet(av_packet_alloc());
        // A failed allocation becomes an error code, so that it leaves through the same message as
        // a codec's failure.
        code = packet ? avcodec_receive_packet(&codec, packet.get()) : AVERROR(ENOMEM);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code >= 0) packets.push_back(std::move(packet));
    }
    error = "cannot encode: " + error_text(code);
    return false;
}

Frame picture_frame(int width, int height, AVPixelFormat format) {
    Frame frame(av_frame_alloc());
    if (!frame) return frame;
    // Size and format come before av_frame_get_buffer, which works out the planes from them.
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

// Reads height_ rows of tightly packed RGB, so the image must have the size given to open.
Frame PictureConverter::convert(const Image& image) const {
    Frame frame = picture_frame(width_, height_, format_);
    if (!frame) return frame;
    const std::uint8_t* source[] = {image.rgb.data()};
    const int stride[] = {image.width * 3};
    sws_scale(sws_.get(), source, stride, 0, height_, frame->data, frame->linesize);
    return frame;
}

// The screen's colours, each with a slot, and the slot of every screen pixel. Slot 0 is black.
struct PaletteConverter::Colours {
    static constexpr std::size_t kTableSize = 2 * kMostColours;  // open addressing, half full
    std::array<std::uint32_t, kTableSize> keys{};                // colour + 1; 0: empty
    std::array<std::uint16_t, kTableSize> slots{};
    alignas(64) std::array<std::uint8_t, kMostColours * 3> rgb{};  // in slot order
    int count = 0;
    std::vector<std::uint16_t> pixels;
};

// Only planar 4:4:4 is accepted, because draw writes one byte per pixel into each of three planes.
// The context converts a picture one row high, whose pixels are the palette. A refusal leaves sws_
// null, and draw then returns false.
bool PaletteConverter::open(const FrameSize& size, AVPixelFormat format) {
    size_ = size;
    sws_.reset();
    if (format != AV_PIX_FMT_YUV444P) return false;
    sws_.reset(sws_getContext(kMostColours, 1, AV_PIX_FMT_RGB24, kMostColours, 1, format,
                              kScaleFlags, nullptr, nullptr, nullptr));
    return sws_ != nullptr;
}

bool PaletteConverter::find_colours(const Image& screen, Colours& colours) const {
    const std::size_t pixels = static_cast<std::size_t>(screen.width) * screen.height;
    colours.pixels.resize(pixels);
    // Linear probing: gives the place that holds the key, or the empty one where it belongs. At
    // most kMostColours keys enter a table twice that size, so the search always ends.
    auto place = [&colours](std::uint32_t key) {
        std::size_t at = (key * 2654435761u >> 16) % Colours::kTableSize;
        while (colours.keys[at] != key && colours.keys[at] != 0)
            at = (at + 1) % Colours::kTableSize;
        return at;
    };
    // Black takes slot 0 before any pixel is read, since draw paints the borders with that slot
    // even if the screen has no black. It counts towards kMostColours.
    std::uint32_t last_key = 1;  // black
    std::uint16_t last_slot = 0;
    colours.keys[place(last_key)] = last_key;
    colours.count = 1;
    const std::uint8_t* rgb = screen.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        // Adding 1 keeps 0 free to mark an empty place: black is 1, and pure blue (0, 0, 255) is
        // 256.
        const std::uint32_t key =
            (std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2]) + 1;
        // A run of one colour reuses the last slot and skips the table.
        if (key != last_key) {
            const std::size_t at = place(key);
            if (colours.keys[at] == 0) {
                if (colours.count == kMostColours) return false;
                colours.keys[at] = key;
                colours.slots[at] = static_cast<std::uint16_t>(colours.count);
                std::memcpy(colours.rgb.data() + 3 * colours.count, rgb, 3);
                ++colours.count;
            }
            last_key = key;
            last_slot = colours.slots[at];
        }
        colours.pixels[i] = last_slot;
    }
    return true;
}

bool PaletteConverter::draw(const Image& screen, AVFrame& frame) const {
    Colours colours;
    if (!sws_ || !find_colours(screen, colours)) return false;
    alignas(64) std::array<std::array<std::uint8_t, kMostColours>, 3> value{};  // Y, U, V of a slot
    const std::uint8_t* source[] = {colours.rgb.data()};
    const int source_stride[] = {kMostColours * 3};
    std::uint8_t* planes[] = {value[0].data(), value[1].data(), value[2].data()};
    const int stride[] = {kMostColours, kMostColours, kMostColours};
    sws_scale(sws_.get(), source, source_stride, 0, 1, planes, stride);

    const FrameSize& s = size_;
    std::vector<int> columns(static_cast<std::size_t>(s.picture_width));
    // Samples at pixel centres. For a screen 320 wide drawn 640 wide, x = 1 gives 3 * 320 / 1280 =
    // 0 and x = 2 gives 5 * 320 / 1280 = 1, so each column shows twice.
    for (int x = 0; x < s.picture_width; ++x)
        columns[static_cast<std::size_t>(x)] = (2 * x + 1) * screen.width / (2 * s.picture_width);
    int drawn_row = -1;  // the screen row the last frame row shows
    for (int y = 0; y < s.height; ++y) {
        const bool inside = y >= s.y && y < s.y + s.picture_height;
        const int row = inside ? (2 * (y - s.y) + 1) * screen.height / (2 * s.picture_height) : -1;
        for (int p = 0; p < 3; ++p) {
            std::uint8_t* out = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
            const std::uint8_t* v = value[static_cast<std::size_t>(p)].data();
            if (!inside) {
                std::memset(out, v[0], static_cast<std::size_t>(s.width));
            } else if (row == drawn_row) {
                // Copies the frame row just above. The first row cannot come here, as drawn_row is
                // still -1 and a row inside the picture is 0 or more.
                std::memcpy(out, out - frame.linesize[p], static_cast<std::size_t>(s.width));
            } else {
                const std::uint16_t* slot =
                    colours.pixels.data() + static_cast<std::size_t>(row) * screen.width;
                // Left border, picture and right border together fill s.width bytes, so the
                // picture must fit within the frame.
                std::memset(out, v[0], static_cast<std::size_t>(s.x));
                std::uint8_t* o = out + s.x;
                for (const int c : columns) *o++ = v[slot[c]];
                std::memset(o, v[0], static_cast<std::size_t>(s.width - s.x - s.picture_width));
            }
        }
        drawn_row = row;
    }
    return true;
}

}  // namespace render::av
