/*
 * Moves pixels between PNG files and memory through libpng's simplified API, and reshapes them
 * there. Reading takes two steps on one open file: the header gives the size, which a caller's
 * check may refuse by throwing, and then the pixels are decoded to four bytes each. Flattening,
 * squeezing rows and cropping work on these decoded pixels, while encoding starts from palette
 * indices. Failures inside libpng become exceptions carrying its own message.
 */
#include "image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "input.h"
#include "pc/core/machine.h"

namespace padpic {

namespace {

// Pixel height over width: (320 / 200) / (4 / 3) = 1.6 / 1.333 = 1.2.
constexpr double kVgaPixelAspect = 1.2;  // 320 x 200 on a 4:3 screen

[[noreturn]] void fail(const std::string& path, const png_image& image) {
    throw std::runtime_error(path + (": " + std::string(image.message)));
}

// A PNG file whose header has been read; libpng's state is freed on every way out.
class PngReading {
  public:
    // A throw from here skips the destructor; libpng has then freed its own state, and file_
    // closes itself.
    explicit PngReading(const std::string& path) : path_(path), file_(open_input(path)) {
        image_.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_stdio(&image_, file_.get()) == 0) fail(path_, image_);
    }
    ~PngReading() { png_image_free(&image_); }
    PngReading(const PngReading&) = delete;
    PngReading& operator=(const PngReading&) = delete;

    [[nodiscard]] int width() const { return clamped(image_.width); }
    [[nodiscard]] int height() const { return clamped(image_.height); }
    // The format must be set before PNG_IMAGE_SIZE, which works out the bytes from it. Finishing
    // the read uses up libpng's state, so this can be called once per object.
    [[nodiscard]] RgbaImage pixels() {
        image_.format = PNG_FORMAT_RGBA;
        RgbaImage out{width(), height(), {}};
        out.rgba.resize(PNG_IMAGE_SIZE(image_));
        if (png_image_finish_read(&image_, nullptr, out.rgba.data(), 0, nullptr) == 0)
            fail(path_, image_);
        return out;
    }

  private:
    // A larger value would turn negative as an int.
    static int clamped(png_uint_32 n) {
        return static_cast<int>(std::min<png_uint_32>(n, INT32_MAX));
    }
    std::string path_;
    // libpng reads through this handle until pixels() is done, so it must stay open as long as
    // image_ is in use.
    InputFile file_;
    png_image image_{};
};

}  // namespace

RgbaImage read_png(const std::string& path, const SizeCheck& check) {
    PngReading reading(path);
    check(reading.width(), reading.height());
    return reading.pixels();
}

// On false, width and height keep what the caller put there. True vouches for the header alone:
// damaged pixel data further on goes unnoticed.
bool read_png_size(const std::string& path, int& width, int& height) {
    try {
        const PngReading reading(path);
        width = reading.width();
        height = reading.height();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::vector<std::uint8_t> encode_png(const IndexedImage& picture, const Palette& palette) {
    std::array<std::uint8_t, 3 * 256> colormap{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colormap[3 * i] = pc::dac_to_8bit(palette[i].red);
        colormap[3 * i + 1] = pc::dac_to_8bit(palette[i].green);
        colormap[3 * i + 2] = pc::dac_to_8bit(palette[i].blue);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> out;
    // The first call measures, the second writes.
    for (int pass = 0; pass < 2; ++pass) {
        if (png_image_write_to_memory(&image, pass == 0 ? nullptr : out.data(), &size, 0,
                                      picture.pixels.data(), 0, colormap.data()) == 0)
            throw std::runtime_error(std::string("cannot make a PNG image: ") + image.message);
        // After the first pass this makes room for the measured size; after the second it sets the
        // length to what was written.
        out.resize(size);
    }
    return out;
}

// Adding 127 rounds the division to the nearest value: 200 over 100 at alpha 128 gives (25600 +
// 12700 + 127) / 255 = 150. Alpha 255 keeps the top colour exactly, and alpha 0 gives the lower
// one.
void flatten_onto(RgbaImage& image, const RgbaImage& under) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned alpha = image.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned top = image.rgba[i + c];
            const unsigned bottom = under.rgba[i + c];
            image.rgba[i + c] =
                static_cast<std::uint8_t>((top * alpha + bottom * (255 - alpha) + 127) / 255);
        }
        image.rgba[i + 3] = 255;
    }
}

// 240 rows become 200. Negative counts keep their sign (-6 gives -5), which matters because pad
// corners are converted here too.
int vga_rows(int square_rows) {
    const int rows = static_cast<int>(std::lround(square_rows / kVgaPixelAspect));
    return square_rows > 0 ? std::max(1, rows) : rows;
}

RgbaImage to_vga_rows(const RgbaImage& image) {
    RgbaImage out;
    out.width = image.width;
    out.height = vga_rows(image.height);
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    // Taken from the rounded row count, not from 1.2, so that the last row ends at the image's
    // bottom edge.
    const double step = static_cast<double>(image.height) / out.height;
    for (int row = 0; row < out.height; ++row) {
        const double top = row * step, bottom = top + step;
        for (int col = 0; col < image.width; ++col) {
            double sum[4] = {0, 0, 0, 0};
            for (int from = static_cast<int>(top); from < image.height && from < bottom; ++from) {
                // The share of source row `from` inside the output row. With 240 rows to 200,
                // output row 1 spans 1.2 to 2.4: source row 1 counts 0.8 and row 2 counts 0.4.
                const double weight =
                    std::min<double>(bottom, from + 1) - std::max<double>(top, from);
                const std::uint8_t* p =
                    &image.rgba[(static_cast<std::size_t>(from) * image.width + col) * 4];
                // Weighting by opacity keeps the hidden colour of transparent pixels out of the
                // mean.
                const double alpha = p[3] * weight;
                for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
                sum[3] += alpha;
            }
            std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(row) * out.width + col) * 4];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>(sum[3] > 0 ? std::lround(sum[c] / sum[3]) : 0);
            q[3] = static_cast<std::uint8_t>(std::lround(sum[3] / step));
        }
    }
    return out;
}

RgbaImage crop(const RgbaImage& image, int x, int y, int width, int height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const std::size_t to = (static_cast<std::size_t>(row) * width + col) * 4;
            // Opaque black stands unless a source pixel replaces it below; a copied pixel brings
            // its own alpha along.
            out.rgba[to + 3] = 255;
            const int sx = x + col, sy = y + row;
            if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
            const std::size_t from = (static_cast<std::size_t>(sy) * image.width + sx) * 4;
            for (int c = 0; c < 4; ++c) out.rgba[to + c] = image.rgba[from + c];
        }
    }
    return out;
}

}  // namespace padpic
