/*
 * Loads PNG images, brings them to the VGA's shape, removes their transparency and encodes them as
 * pictures that share one palette. Planning comes first: either lone images are laid on black, or
 * a band's pads are laid on the part of the background they will cover. The resulting conversions
 * are then quantized together and added to the output files. Size checks are built as callables
 * and passed to the PNG reader, so they judge the size as drawn, before any rows are squeezed.
 */
#include "convert.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "pc/video.h"
#include "picture/picture.h"

namespace padpic {

namespace fs = std::filesystem;

namespace {

using pc::kScreenHeight;
using pc::kScreenWidth;
// Squeezed by 1.2, 240 rows become the screen's 200.
constexpr int kSquarePixelScreenHeight = 240;

[[noreturn]] void size_error(const std::string& name, int width, int height,
                             const std::string& why) {
    throw std::runtime_error(name + (": " + std::to_string(width)) + " x " +
                             std::to_string(height) + why);
}

// Gives the height an image will have after read_image, without needing its pixels.
int picture_rows(int rows, Drawing drawing) {
    return drawing == Drawing::square_pixels ? vga_rows(rows) : rows;
}

// A pad's or a lone picture's image: 1 to PICTURE_BYTES_MAX pixels once in the VGA's shape.
SizeCheck picture_check(const std::string& name, Drawing drawing) {
    // The name and drawing are captured by copy, so the check stays valid after this function
    // returns. The product is computed as long long because two large int sizes could overflow an
    // int.
    return [name, drawing](int width, int height) {
        const long long pixels = static_cast<long long>(width) * picture_rows(height, drawing);
        if (pixels == 0 || pixels > PICTURE_BYTES_MAX)
            size_error(name, width, height,
                       " does not fit a picture (1 to " + std::to_string(PICTURE_BYTES_MAX) +
                           (drawing == Drawing::square_pixels ? " pixels after the 1.2 squeeze)"
                                                              : " pixels)"));
    };
}

// Unlike a pad, a background must match exactly: 320 x 240 when drawn with square pixels,
// otherwise 320 x 200.
SizeCheck background_check(const std::string& name, Drawing drawing) {
    return [name, drawing](int width, int height) {
        const bool square = drawing == Drawing::square_pixels;
        const int rows = square ? kSquarePixelScreenHeight : kScreenHeight;
        if (width != kScreenWidth || height != rows)
            size_error(name, width, height,
                       (square ? ": a background drawn with square pixels must be "
                               : ": a background must be ") +
                           std::to_string(kScreenWidth) + " x " + std::to_string(rows));
    };
}

RgbaImage read_image(const std::string& path, const SizeCheck& check, Drawing drawing) {
    RgbaImage image = read_png(path, check);
    return drawing == Drawing::square_pixels ? to_vga_rows(image) : image;
}

RgbaImage opaque_black(int width, int height) {
    RgbaImage image{width, height, {}};
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4, 0);
    // Every fourth byte from index 3 is an alpha value; the colour bytes stay 0.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

// Keeps the picture's name but swaps its extension, so SNARE.LBM is read from SNARE.png in the
// image folder.
std::string source_for(const std::string& picture, const std::string& image_dir) {
    return (fs::path(image_dir) / fs::path(picture).stem()).string() + ".png";
}

std::string extension_for(PictureFormat format) {
    return format == PictureFormat::rix ? ".rix" : ".lbm";
}

}  // namespace

// Upper and lower case count the same. The plain flag only chooses between the two PBM forms and
// has no effect on .rix. An unknown or absent extension throws.
PictureFormat format_for_name(const std::string& name, bool plain) {
    std::string ext = fs::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".rix") return PictureFormat::rix;
    if (ext == ".lbm" || ext == ".pbm" || ext == ".iff")
        return plain ? PictureFormat::pbm_plain : PictureFormat::pbm_packed;
    throw std::runtime_error(name + ": say .rix for RIX3 or .lbm, .pbm or .iff for PBM");
}

std::vector<Conversion> plan_images(const std::vector<std::string>& sources,
                                    const std::string& output_dir, PictureFormat format,
                                    Drawing drawing) {
    std::vector<Conversion> plan;
    for (const std::string& source : sources) {
        RgbaImage image = read_image(source, picture_check(source, drawing), drawing);
        // Uses the image's size after the squeeze, so the black layer matches it.
        flatten_onto(image, opaque_black(image.width, image.height));
        const fs::path target = fs::path(output_dir) / fs::path(source).stem();
        plan.push_back({std::move(image), target.string() + extension_for(format), format});
    }
    return plan;
}

// The conversions come out as the background, then the resting and struck picture of each pad in
// list order. The pad sizes follow the same list order, as placement_warnings expects.
BandPlan plan_band(const BandList& band, const std::string& image_dir,
                   const std::string& output_dir, bool plain, Drawing drawing) {
    BandPlan plan;
    const auto add = [&](RgbaImage image, const std::string& picture) {
        plan.conversions.push_back({std::move(image), (fs::path(output_dir) / picture).string(),
                                    format_for_name(picture, plain)});
    };
    const std::string stage_source = source_for(band.background, image_dir);
    RgbaImage stage = read_image(stage_source, background_check(stage_source, drawing), drawing);
    // Must come before the pads are handled, because they are laid on pieces cut from this
    // flattened stage.
    flatten_onto(stage, opaque_black(kScreenWidth, kScreenHeight));
    // Passed as a copy, since the stage is still needed for cropping below.
    add(stage, band.background);
    for (const PadEntry& pad : band.pads) {
        const std::string resting_source = source_for(pad.resting, image_dir);
        const std::string struck_source = source_for(pad.struck, image_dir);
        RgbaImage resting =
            read_image(resting_source, picture_check(resting_source, drawing), drawing);
        RgbaImage struck =
            read_image(struck_source, picture_check(struck_source, drawing), drawing);
        // Both pictures are laid on the same cut-out and share one recorded size, so they must
        // match.
        if (struck.width != resting.width || struck.height != resting.height)
            throw std::runtime_error(pad.struck + (": not the size of " + pad.resting));
        plan.pad_sizes.push_back({resting.width, resting.height});
        // Cut from the bare stage, so a pad's picture never contains a neighbouring pad, even
        // where the two overlap.
        const RgbaImage under = crop(stage, pad.x, pad.y, resting.width, resting.height);
        flatten_onto(resting, under);
        flatten_onto(struck, under);
        add(std::move(resting), pad.resting);
        add(std::move(struck), pad.struck);
    }
    return plan;
}

// Finds the sizes without decoding the pixels. Only the resting picture is looked at, and one
// whose size can't be read is entered as 0 x 0 so that the list stays in step with the pads.
std::vector<PadSize> pad_sizes_from_headers(const BandList& band, const std::string& image_dir,
                                            Drawing drawing) {
    std::vector<PadSize> sizes;
    for (const PadEntry& pad : band.pads) {
        PadSize size;
        if (read_png_size(source_for(pad.resting, image_dir), size.width, size.height))
            size.height = picture_rows(size.height, drawing);
        else
            size = {};
        sizes.push_back(size);
    }
    return sizes;
}

// Quantizing all images in one call gives the background and the pads the same palette. The
// pointers refer into conversions, so nothing is copied, and shared.images[i] belongs to
// conversions[i]. The first file is added only after the whole quantization has succeeded.
void convert(const std::vector<Conversion>& conversions, const QuantizeOptions& options,
             OutputFiles& files) {
    std::vector<const RgbaImage*> images;
    for (const Conversion& c : conversions) images.push_back(&c.image);
    const SharedPalette shared = quantize_together(images, options);
    for (std::size_t i = 0; i < conversions.size(); ++i)
        files.add(conversions[i].target,
                  encode_picture(conversions[i].format, shared.images[i], shared.palette));
}

}  // namespace padpic
