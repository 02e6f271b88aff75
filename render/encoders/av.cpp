/*
 * Turns RGB pictures into FFmpeg frames and frames into encoded packets. PictureConverter sends a
 * whole picture through swscale, while PaletteConverter numbers the screen's colours, converts
 * only those, and fills the planes by looking up each pixel's number. Frames come from
 * picture_frame, or from a FramePool that uses their memory again, and encode takes them to the
 * codec. The pool and both converters need a successful open before use.
 */
#include "render/encoders/av.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace render::av {
namespace {

// The alignment av_frame_get_buffer gives the rows of a picture, for every kind of processor.
constexpr int kRowAlignment = 64;

// Full-resolution chroma and exact rounding: flat colours stay flat, and a pixel's value depends
// on its colour alone, wherever it is.
constexpr int kScaleFlags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

}  // namespace

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool has_alpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// The log level belongs to the whole process, not to one codec or converter.
void quiet() {
    av_log_set_level(AV_LOG_QUIET);
}

bool PictureConverter::open(int width, int height, AVPixelFormat format, bool alpha) {
    width_ = width, height_ = height, format_ = format, alpha_ = alpha;
    // Both sizes are the same, so only the pixel format changes.
    sws_.reset(sws_getContext(width, height, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, width,
                              height, format, kScaleFlags, nullptr, nullptr, nullptr));
    return sws_ != nullptr;
}

namespace {

// A packet in a buffer of its own size: some encoders hand out their packets in buffers made
// for the worst case, megabytes each, which a piece holding many of them cannot afford.
int fitted(Packet& packet) {
    // A buffer may hold twice the data plus 64 KiB before it is replaced: a packet of 100000 bytes
    // keeps one of up to 265536. Packets without a counted buffer are left as they are.
    if (!packet->buf || packet->buf->size <= 2 * static_cast<std::size_t>(packet->size) + 65536)
        return 0;
    Packet copy(av_packet_alloc());
    if (!copy || av_new_packet(copy.get(), packet->size) < 0) return AVERROR(ENOMEM);
    std::memcpy(copy->data, packet->data, static_cast<std::size_t>(packet->size));
    // The memcpy carries only the data; timestamps, flags and side data come with the properties.
    // If this fails, the code returned makes encode drop the packet.
    const int code = av_packet_copy_props(copy.get(), packet.get());
    packet = std::move(copy);
    return code;
}

}  // namespace

// One frame in, then packets out until the encoder wants more input (EAGAIN) or has given its last
// after a null frame (EOF). Emptying it on every call keeps the next send from being refused for
// waiting output. Packets added before a failure stay in the list.
bool encode(AVCodecContext& codec, const AVFrame* frame, std::vector<Packet>& packets,
            std::string& error) {
    int code = avcodec_send_frame(&codec, frame);
    while (code >= 0) {
        Packet packet(av_packet_alloc());
        code = packet ? avcodec_receive_packet(&codec, packet.get()) : AVERROR(ENOMEM);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code >= 0) code = fitted(packet);
        if (code >= 0) packets.push_back(std::move(packet));
    }
    error = "cannot encode: " + error_text(code);
    return false;
}

Frame picture_frame(int width, int height, AVPixelFormat format) {
    Frame frame(av_frame_alloc());
    if (!frame) return frame;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // The buffer is laid out from the width, height and format, so these are set first. Returning
    // null frees the frame through its owner.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

bool FramePool::open(int width, int height, AVPixelFormat format) {
    // Rows are counted with their padding; 1920 x 1080 in 4:2:0 needs 3110400 bytes, and the room
    // below makes that 3110528.
    const int bytes = av_image_get_buffer_size(format, width, height, kRowAlignment);
    if (bytes <= 0) return false;
    // Room to align the start, and past the end for the vector loads of readers, as
    // av_frame_get_buffer leaves.
    const std::size_t room = static_cast<std::size_t>(bytes) + 2 * kRowAlignment;
    // Frames from an earlier pool stay valid, because FFmpeg frees a pool only once its last
    // buffer has come back.
    pool_.reset(av_buffer_pool_init(room, nullptr));
    width_ = width;
    height_ = height;
    format_ = format;
    return pool_ != nullptr;
}

// The frame holds the buffer's reference, so freeing the last such frame returns the memory to the
// pool. A reused buffer still has its old picture in it: whoever draws must write every sample.
Frame FramePool::get() const {
    Frame frame(av_frame_alloc());
    if (!frame) return frame;
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (frame->buf[0] == nullptr) return nullptr;
    // The pool's buffers are aligned as malloc aligns; the planes start on the rows' alignment.
    const auto address = reinterpret_cast<std::uintptr_t>(frame->buf[0]->data);
    // An address 16 past a multiple of 64 moves on by 48. The outer remainder turns a step of 64
    // into 0 for one already aligned. At most 63 of the 128 spare bytes go here.
    std::uint8_t* start =
        frame->buf[0]->data + (kRowAlignment - address % kRowAlignment) % kRowAlignment;
    // The alignment must be the one open used for the size, or the planes would not fit the buffer
    // as measured.
    if (av_image_fill_arrays(frame->data, frame->linesize, start, format_, width_, height_,
                             kRowAlignment) < 0)
        return nullptr;
    frame->width = width_;
    frame->height = height_;
    frame->format = format_;
    return frame;
}

Frame PictureConverter::convert(const Image& image) const {
    return convert(image, picture_frame(width_, height_, format_));
}

// Takes over the frame and hands it back, so a null from a failed allocation simply passes
// through. The image must have the size given to open: the number of rows comes from height_, not
// from the image.
Frame PictureConverter::convert(const Image& image, Frame frame) const {
    if (!frame) return frame;
    std::vector<std::uint8_t> rgba;
    if (alpha_) {
        // A picture without transparency is opaque.
        const std::size_t pixels = image.rgb.size() / 3;
        rgba.resize(pixels * 4);
        // Pixel 5 goes from rgb[15..17] to rgba[20..22], with its alpha in rgba[23].
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(&rgba[4 * i], &image.rgb[3 * i], 3);
            rgba[4 * i + 3] = image.alpha.empty() ? 255 : image.alpha[i];
        }
    }
    const std::uint8_t* source[] = {alpha_ ? rgba.data() : image.rgb.data()};
    const int stride[] = {image.width * (alpha_ ? 4 : 3)};
    sws_scale(sws_.get(), source, stride, 0, height_, frame->data, frame->linesize);
    return frame;
}

// The screen's colours, each with a slot, and the slot of every screen pixel. Slot 0 is black.
struct PaletteConverter::Colours {
    // At most 257 colours in 514 places: a search always reaches its key or an empty place, so it
    // ends.
    static constexpr std::size_t kTableSize = 2 * kMostColours;  // open addressing, half full
    // Adding 1 lets black, colour 0, be told from an empty place.
    std::array<std::uint32_t, kTableSize> keys{};                // colour + 1; 0: empty
    std::array<std::uint16_t, kTableSize> slots{};
    alignas(64) std::array<std::uint8_t, kMostColours * 3> rgb{};  // in slot order
    int count = 0;
    std::vector<std::uint16_t> pixels;
};

bool PaletteConverter::open(const FrameSize& size, AVPixelFormat format) {
    size_ = size;
    // Cleared first, so that after a refused format draw returns false instead of using an earlier
    // converter.
    sws_.reset();
    if (format != AV_PIX_FMT_YUV444P && format != AV_PIX_FMT_YUV420P) return false;
    halved_ = format == AV_PIX_FMT_YUV420P;
    // A picture one row high, with a pixel for each slot. It goes to 4:4:4 even when the frames
    // are 4:2:0, because draw_halved averages the colour samples itself.
    sws_.reset(sws_getContext(kMostColours, 1, AV_PIX_FMT_RGB24, kMostColours, 1,
                              AV_PIX_FMT_YUV444P, kScaleFlags, nullptr, nullptr, nullptr));
    return sws_ != nullptr;
}

// Gives each new colour the next slot and records the slot of every pixel. It draws nothing, so
// draw can still refuse a screen with too many colours and leave the frame untouched.
bool PaletteConverter::find_colours(const Image& screen, Colours& colours) const {
    const std::size_t pixels = static_cast<std::size_t>(screen.width) * screen.height;
    colours.pixels.resize(pixels);
    auto place = [&colours](std::uint32_t key) {
        // The product wraps at 32 bits and its upper half picks the place: key 1 gives 40503, and
        // 40503 % 514 is 411. A place taken by another colour sends the search to the next one,
        // round the end of the table.
        std::size_t at = (key * 2654435761u >> 16) % Colours::kTableSize;
        while (colours.keys[at] != key && colours.keys[at] != 0)
            at = (at + 1) % Colours::kTableSize;
        return at;
    };
    // Black is entered before any pixel is seen, so slot 0 is black even on a screen without it;
    // the bars rely on this. Its rgb bytes and slot number are already zero.
    std::uint32_t last_key = 1;  // black
    std::uint16_t last_slot = 0;
    colours.keys[place(last_key)] = last_key;
    colours.count = 1;
    const std::uint8_t* rgb = screen.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        const std::uint32_t key =
            (std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2]) + 1;
        // Neighbouring pixels often share a colour, and a run of them needs only one search.
        if (key != last_key) {
            const std::size_t at = place(key);
            if (colours.keys[at] == 0) {
                // Black counts too: a screen without it may have 256 colours, one with it 257.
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

// The screen row that a frame row shows; -1 outside the picture area.
int PaletteConverter::screen_row(int y, int screen_height) const {
    const FrameSize& s = size_;
    // Rows above and below the picture area have no screen row; the drawing methods give them slot
    // 0.
    if (y < s.y || y >= s.y + s.picture_height) return -1;
    return source_pixel(y - s.y, screen_height, s.picture_height);
}

// The screen column that each column of the picture area shows.
std::vector<int> PaletteConverter::screen_columns(int screen_width) const {
    return source_pixels(screen_width, size_.picture_width);
}

bool PaletteConverter::draw(const Image& screen, AVFrame& frame) const {
    Colours colours;
    if (!sws_ || !find_colours(screen, colours)) return false;
    alignas(64) std::array<std::array<std::uint8_t, kMostColours>, 3> value{};  // Y, U, V of a slot
    const std::uint8_t* source[] = {colours.rgb.data()};
    const int source_stride[] = {kMostColours * 3};
    std::uint8_t* planes[] = {value[0].data(), value[1].data(), value[2].data()};
    const int stride[] = {kMostColours, kMostColours, kMostColours};
    // The whole row is converted whatever the count; slots past it hold black and no pixel refers
    // to them.
    sws_scale(sws_.get(), source, source_stride, 0, 1, planes, stride);
    // Brightness has a sample for every pixel in both formats; only the colour planes differ.
    draw_full(screen, colours, value[0].data(), frame, 0);
    if (halved_) {
        draw_halved(screen, colours, value[1].data(), value[2].data(), frame);
    } else {
        draw_full(screen, colours, value[1].data(), frame, 1);
        draw_full(screen, colours, value[2].data(), frame, 2);
    }
    return true;
}

// Each chroma sample of 4:2:0 is the mean of the four pixels it covers.
void PaletteConverter::draw_halved(const Image& screen, const Colours& colours,
                                   const std::uint8_t* u, const std::uint8_t* v,
                                   AVFrame& frame) const {
    const FrameSize& s = size_;
    const std::vector<int> columns = screen_columns(screen.width);
    std::vector<std::uint16_t> slots[2];  // of the two frame rows
    for (auto& row : slots) row.assign(static_cast<std::size_t>(s.width), 0);
    // -2 is neither a screen row nor the -1 of a bar, so the first chroma row is always worked out
    // and never copied from above the plane.
    int drawn[2] = {-2, -2};  // the screen rows the last chroma row shows
    for (int y = 0; y < s.height / 2; ++y) {
        std::uint8_t* out_u = frame.data[1] + static_cast<std::ptrdiff_t>(y) * frame.linesize[1];
        std::uint8_t* out_v = frame.data[2] + static_cast<std::ptrdiff_t>(y) * frame.linesize[2];
        const int rows[2] = {screen_row(2 * y, screen.height),
                             screen_row(2 * y + 1, screen.height)};
        // An enlarged picture repeats screen rows. When both frame rows show the same ones as last
        // time, the finished samples above are copied.
        if (rows[0] == drawn[0] && rows[1] == drawn[1]) {
            std::memcpy(out_u, out_u - frame.linesize[1], static_cast<std::size_t>(s.width / 2));
            std::memcpy(out_v, out_v - frame.linesize[2], static_cast<std::size_t>(s.width / 2));
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            std::uint16_t* row = slots[i].data();
            if (rows[i] < 0) {
                // The full width is cleared because the row may still hold slots from the picture
                // area.
                std::fill(row, row + s.width, std::uint16_t{0});
                continue;
            }
            const std::uint16_t* screen_slots =
                colours.pixels.data() + static_cast<std::size_t>(rows[i]) * screen.width;
            // Only the picture area is written; the side bars keep the zeros they had from the
            // start.
            for (std::size_t x = 0; x < columns.size(); ++x)
                row[s.x + x] = screen_slots[columns[x]];
        }
        drawn[0] = rows[0], drawn[1] = rows[1];
        const std::uint16_t* a = slots[0].data();
        const std::uint16_t* b = slots[1].data();
        // Columns are taken in pairs, so the frame's width must be even. Adding 2 before the
        // division rounds to the nearest: 100, 100, 101 and 101 make 404 / 4 = 101.
        for (int x = 0; x < s.width; x += 2) {
            *out_u++ =
                static_cast<std::uint8_t>((u[a[x]] + u[a[x + 1]] + u[b[x]] + u[b[x + 1]] + 2) / 4);
            *out_v++ =
                static_cast<std::uint8_t>((v[a[x]] + v[a[x + 1]] + v[b[x]] + v[b[x + 1]] + 2) / 4);
        }
    }
}

// Fills plane p at full resolution, turning each pixel's slot into its value in `v`. Every sample
// of the row is written, bars included, as a reused frame needs.
void PaletteConverter::draw_full(const Image& screen, const Colours& colours, const std::uint8_t* v,
                                 AVFrame& frame, int p) const {
    const FrameSize& s = size_;
    const std::vector<int> columns = screen_columns(screen.width);
    int drawn_row = -2;  // the screen row the last frame row shows
    for (int y = 0; y < s.height; ++y) {
        const int row = screen_row(y, screen.height);
        const bool inside = row >= 0;
        std::uint8_t* out = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
        if (!inside) {
            // Black's own value in this plane, which for the colour planes is 128 and not 0.
            std::memset(out, v[0], static_cast<std::size_t>(s.width));
        } else if (row == drawn_row) {
            // The row above shows the same screen row and is complete with its side bars, so it
            // can be copied whole.
            std::memcpy(out, out - frame.linesize[p], static_cast<std::size_t>(s.width));
        } else {
            const std::uint16_t* slot =
                colours.pixels.data() + static_cast<std::size_t>(row) * screen.width;
            std::memset(out, v[0], static_cast<std::size_t>(s.x));
            std::uint8_t* o = out + s.x;
            for (const int c : columns) *o++ = v[slot[c]];
            // What is left on the right: a width of 1920 with the picture 1600 wide at x = 160
            // leaves 160.
            std::memset(o, v[0], static_cast<std::size_t>(s.width - s.x - s.picture_width));
        }
        // In a bar this becomes -1, so the first picture row after it is drawn and not copied.
        drawn_row = row;
    }
}

}  // namespace render::av
