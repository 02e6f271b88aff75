// Turning images into pictures that share one palette.
#pragma once

#include <string>
#include <vector>

#include "band.h"
#include "image.h"
#include "output_files.h"
#include "quantize.h"
#include "writers.h"

namespace padpic {

struct Conversion {
    RgbaImage image;  // flattened: every pixel opaque
    std::string target;
    PictureFormat format = PictureFormat::rix;
};

// The format a picture name asks for: ".rix" is RIX3; ".lbm", ".pbm" and ".iff" are PBM.
// Throws std::runtime_error for any other name.
[[nodiscard]] PictureFormat format_for_name(const std::string& name, bool plain);

// How the images were drawn: with the VGA's tall pixels, or with square pixels (a background
// then is 320 x 240) that are brought to the VGA's shape.
enum class Drawing { vga_pixels, square_pixels };

// Each image to a picture of the same base name in `output_dir`, transparency onto black.
[[nodiscard]] std::vector<Conversion> plan_images(const std::vector<std::string>& sources,
                                                  const std::string& output_dir,
                                                  PictureFormat format, Drawing drawing);

struct BandPlan {
    std::vector<Conversion> conversions;
    std::vector<PadSize> pad_sizes;  // in list order
};

// Every picture the band names, made from the PNG of the same base name in `image_dir`. Pads
// with transparency are put onto the background where they stand. The list's coordinates are
// the VGA's (with square pixels, the caller brings them there first).
[[nodiscard]] BandPlan plan_band(const BandList& band, const std::string& image_dir,
                                 const std::string& output_dir, bool plain, Drawing drawing);

// The pads' sizes from their resting images' headers alone, in the VGA's shape; 0 x 0 for a pad
// whose image cannot be read.
[[nodiscard]] std::vector<PadSize> pad_sizes_from_headers(const BandList& band,
                                                          const std::string& image_dir,
                                                          Drawing drawing);

// Quantizes all images together and adds every picture to the run's files.
void convert(const std::vector<Conversion>& conversions, const QuantizeOptions& options,
             OutputFiles& files);

}  // namespace padpic
