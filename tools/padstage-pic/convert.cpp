#include "convert.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace padpic {

namespace fs = std::filesystem;

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr long kLargestPicture = 65535;

void check_picture_size(const RgbaImage& image, const std::string& name) {
    const long bytes = static_cast<long>(image.width) * image.height;
    if (bytes == 0 || bytes > kLargestPicture)
        throw std::runtime_error(name + ": " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height) +
                                 " does not fit a picture (1 to 65535 pixels)");
}

RgbaImage opaque_black(int width, int height) {
    RgbaImage image{width, height, {}};
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

std::string source_for(const std::string& picture, const std::string& image_dir) {
    return (fs::path(image_dir) / fs::path(picture).stem()).string() + ".png";
}

std::string extension_for(PictureFormat format) {
    return format == PictureFormat::rix ? ".rix" : ".lbm";
}

}  // namespace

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
                                    const std::string& output_dir, PictureFormat format) {
    std::vector<Conversion> plan;
    for (const std::string& source : sources) {
        RgbaImage image = read_png(source);
        check_picture_size(image, source);
        flatten_onto(image, opaque_black(image.width, image.height));
        const fs::path target = fs::path(output_dir) / fs::path(source).stem();
        plan.push_back({std::move(image), target.string() + extension_for(format), format});
    }
    return plan;
}

std::vector<Conversion> plan_band(const BandList& band, const std::string& image_dir,
                                  const std::string& output_dir, bool plain) {
    std::vector<Conversion> plan;
    const auto add = [&](RgbaImage image, const std::string& picture) {
        plan.push_back({std::move(image), (fs::path(output_dir) / picture).string(),
                        format_for_name(picture, plain)});
    };
    RgbaImage stage = opaque_black(kScreenWidth, kScreenHeight);
    if (!band.background.empty()) {
        const std::string source = source_for(band.background, image_dir);
        RgbaImage image = read_png(source);
        if (image.width != kScreenWidth || image.height != kScreenHeight)
            throw std::runtime_error(source + ": a background must be 320 x 200");
        flatten_onto(image, stage);
        stage = image;
        add(std::move(image), band.background);
    }
    for (const PadEntry& pad : band.pads) {
        RgbaImage resting = read_png(source_for(pad.resting, image_dir));
        RgbaImage struck = read_png(source_for(pad.struck, image_dir));
        check_picture_size(resting, pad.resting);
        if (struck.width != resting.width || struck.height != resting.height)
            throw std::runtime_error(pad.struck + ": not the size of " + pad.resting);
        const RgbaImage under = crop(stage, pad.x, pad.y, resting.width, resting.height);
        flatten_onto(resting, under);
        flatten_onto(struck, under);
        add(std::move(resting), pad.resting);
        add(std::move(struck), pad.struck);
    }
    return plan;
}

void convert(const std::vector<Conversion>& conversions, const QuantizeOptions& options) {
    std::vector<RgbaImage> images;
    for (const Conversion& c : conversions) images.push_back(c.image);
    const SharedPalette shared = quantize_together(images, options);
    for (std::size_t i = 0; i < conversions.size(); ++i)
        write_file(conversions[i].target,
                   encode_picture(conversions[i].format, shared.images[i], shared.palette));
}

}  // namespace padpic
