/*
 * Pools the colours of several images in one libimagequant histogram, quantizes that once, then
 * remaps each image against the one result, so an index means the same colour in all of them.
 * Images are visited twice, first to collect colours and then to draw, and the library's copy of
 * each is rebuilt for each visit rather than kept. A failing library call becomes a
 * std::runtime_error.
 */
#include "quantize.h"

#include <libimagequant.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace padpic {

namespace {

// With these deleters a throw from check releases the handles already made.
struct AttrFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct HistogramFree {
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};
struct ImageFree {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultFree {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

void check(liq_error error, const char* what) {
    if (error != LIQ_OK)
        throw std::runtime_error(std::string("quantizer: ") + what + " failed (error " +
                                 std::to_string(static_cast<int>(error)) + ")");
}

// Rounds to the nearest step: 2 gives 253 / 255 = 0, 3 gives 316 / 255 = 1, and 255 gives 63.
std::uint8_t to_6bit(unsigned char value) {
    return static_cast<std::uint8_t>((value * 63 + 127) / 255);
}

// The quantizer's own form of an image, which is several times the size of its pixels: made for
// one image at a time.
std::unique_ptr<liq_image, ImageFree> quantizer_image(liq_attr* attr, const RgbaImage& image) {
    // The library borrows the pixels, so the RgbaImage must outlive the handle. The last 0 selects
    // the default gamma.
    std::unique_ptr<liq_image, ImageFree> out(
        liq_image_create_rgba(attr, image.rgba.data(), image.width, image.height, 0));
    if (!out) throw std::runtime_error("quantizer: cannot take an image");
    return out;
}

}  // namespace

SharedPalette quantize_together(const std::vector<const RgbaImage*>& images,
                                const QuantizeOptions& options) {
    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
    if (!attr) throw std::runtime_error("quantizer: out of memory");
    check(liq_set_max_colors(attr.get(), options.max_colors), "setting the number of colours");
    // Ignores the two lowest bits of each channel, which leaves 6 of 8.
    check(liq_set_min_posterization(attr.get(), 2), "setting the precision");

    std::unique_ptr<liq_histogram, HistogramFree> histogram(liq_histogram_create(attr.get()));
    for (const RgbaImage* image : images)
        check(liq_histogram_add_image(histogram.get(), attr.get(),
                                      quantizer_image(attr.get(), *image).get()),
              "adding an image");
    liq_result* raw = nullptr;
    check(liq_histogram_quantize(histogram.get(), attr.get(), &raw), "quantizing");
    // Owned from here on, so a throw in the remapping loop still frees it.
    std::unique_ptr<liq_result, ResultFree> result(raw);
    check(liq_set_dithering_level(result.get(), options.dithering), "setting the dithering");

    SharedPalette out;
    for (const RgbaImage* image : images) {
        IndexedImage indexed{image->width, image->height, {}};
        indexed.pixels.resize(static_cast<std::size_t>(indexed.width) * indexed.height);
        check(liq_write_remapped_image(result.get(), quantizer_image(attr.get(), *image).get(),
                                       indexed.pixels.data(), indexed.pixels.size()),
              "remapping");
        out.images.push_back(std::move(indexed));
    }
    // Fetched after the remapping, which may adjust the palette. The result owns it, so the
    // entries are copied out.
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count && i < out.palette.size(); ++i) {
        const liq_color& c = palette->entries[i];
        out.palette[i] = {to_6bit(c.r), to_6bit(c.g), to_6bit(c.b)};
    }
    return out;
}

}  // namespace padpic
