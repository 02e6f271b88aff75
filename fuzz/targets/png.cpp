// Fuzz target: a PNG image as padstage-pic takes it: alone and as a band's pad on a background,
// drawn with the VGA's pixels and with square ones. Its size is checked from the header, then it
// is decoded, squeezed, put onto the background, quantized and encoded as both picture kinds. A
// refusal is an answer; a crash, a leak or an allocation past the fuzzer's limit is a finding.
#include <stdexcept>
#include <string>
#include <vector>

#include "band.h"
#include "convert.h"
#include "fuzz/support/session.h"

namespace {

using namespace padpic;

// The background the pad is put onto.
const fuzz::DataDir& image_dir() {
    static const fuzz::DataDir dir;
    static const bool written = [] {
        RgbaImage stage{320, 200, std::vector<std::uint8_t>(320 * 200 * 4, 255)};
        const SharedPalette one = quantize_together({&stage}, {});
        const std::vector<std::uint8_t> png = encode_png(one.images[0], one.palette);
        dir.write("stage.png", fuzz::Bytes(png));
        return true;
    }();
    (void)written;
    return dir;
}

void encode_all(const std::vector<Conversion>& plan) {
    std::vector<const RgbaImage*> images;
    for (const Conversion& c : plan) images.push_back(&c.image);
    const SharedPalette shared = quantize_together(images, {16, 0.5f});
    for (const IndexedImage& image : shared.images)
        for (PictureFormat f : {PictureFormat::rix, PictureFormat::pbm_packed})
            (void)encode_picture(f, image, shared.palette);
}

template <class Step>
void refused_or_done(Step step) {
    try {
        step();
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::DataDir& dir = image_dir();
    dir.write("in.png", fuzz::Bytes(data, size));
    const std::string in = dir.path() + "/in.png";
    BandList band;
    band.source = "band.txt";
    band.background = "stage.rix";
    band.pads.push_back({36, "in.rix", "in.rix", 300, -5, 2});
    for (const Drawing drawing : {Drawing::vga_pixels, Drawing::square_pixels}) {
        refused_or_done(
            [&] { encode_all(plan_images({in}, dir.path(), PictureFormat::rix, drawing)); });
        if (drawing == Drawing::square_pixels) continue;  // the background is drawn for the VGA
        refused_or_done([&] {
            const BandPlan plan = plan_band(band, dir.path(), dir.path(), false, drawing);
            (void)placement_warnings(band, plan.pad_sizes);
            encode_all(plan.conversions);
        });
    }
    return 0;
}
