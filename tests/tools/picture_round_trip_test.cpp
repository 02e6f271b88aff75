// Images through the converter and back through the program's own picture reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "convert.h"
#include "fixtures.h"
#include "read_picture.h"
#include "tests/support/vga_colour.h"

namespace {

using namespace padpic;

struct Case {
    const char* name;
    PictureFormat format;
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

// The colour a picture shows at (x, y), at 8 bits a channel.
std::array<int, 3> shown(const ReadPicture& p, int x, int y) {
    // A pixel is an index into the palette, whose channels have 6 bits; dac_level brings them to
    // the scale of the source image.
    const Rgb6 c = p.palette[p.image.pixels[static_cast<std::size_t>(y) * p.image.width + x]];
    return {test_support::dac_level(c.red), test_support::dac_level(c.green),
            test_support::dac_level(c.blue)};
}

// Few enough colours to be kept exactly, up to the DAC's 6 bits: within 4 of the source.
TEST_P(RoundTrip, PixelsAndPaletteComeBack) {
    const Case& c = GetParam();
    fixtures::TempDir dir;
    const RgbaImage source = fixtures::pattern(c.width, c.height, 23);
    // The pattern has at most 23 colours, well under the 256 allowed, and the 0 turns dithering
    // off, so each pixel stays near its own source colour.
    const SharedPalette quantized = quantize_together({&source}, {256, 0.0f});
    write_file(dir.path("p"), encode_picture(c.format, quantized.images[0], quantized.palette));

    const ReadPicture back = read_picture(dir.path("p"));
    // These assertions stop the test on a wrong size, because the loops below index the picture by
    // the expected width and height.
    ASSERT_EQ(back.image.width, c.width);
    ASSERT_EQ(back.image.height, c.height);
    // Compared with the quantized image rather than the source: the file format must lose nothing,
    // while the loss from rounding colours is judged separately below.
    EXPECT_EQ(back.image.pixels, quantized.images[0].pixels);
    EXPECT_EQ(back.palette, quantized.palette);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::array<int, 3> got = shown(back, x, y);
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(got[ch], fixtures::pixel(source, x, y)[ch], 4)
                    << "at " << x << "," << y;
        }
}

// Widths around the row padding and runs longer than one ByteRun1 control byte covers.
INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Values(Case{"rix_odd", PictureFormat::rix, 7, 5},
                      Case{"pbm_packed_odd", PictureFormat::pbm_packed, 7, 5},
                      Case{"pbm_plain_odd", PictureFormat::pbm_plain, 7, 5},
                      Case{"pbm_packed_even", PictureFormat::pbm_packed, 8, 3},
                      Case{"pbm_plain_even", PictureFormat::pbm_plain, 8, 3},
                      Case{"pbm_packed_one_column", PictureFormat::pbm_packed, 1, 4},
                      Case{"pbm_packed_long_runs", PictureFormat::pbm_packed, 301, 3},
                      Case{"rix_screen", PictureFormat::rix, 320, 200}),
    [](const auto& test) { return std::string(test.param.name); });

// Several images share one palette, written into every file; a many-coloured source is kept
// close through a PNG, as the tool itself is run.
TEST(SharedPalette, EveryPictureCarriesTheBandsPalette) {
    fixtures::TempDir dir;
    // Red runs from 0 to 252 and green from 0 to 235, each pixel with its own pair: 64 * 48 = 3072
    // colours, far more than one palette holds.
    RgbaImage gradient{64, 48, {}};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.rgba.insert(gradient.rgba.end(), {static_cast<std::uint8_t>(x * 4),
                                                       static_cast<std::uint8_t>(y * 5),
                                                       static_cast<std::uint8_t>(128), 255});
    fixtures::write_rgba_png(dir.path("gradient.png"), gradient);
    fixtures::write_rgba_png(dir.path("small.png"), fixtures::pattern(9, 9, 5));

    OutputFiles files(false);
    // Sources and pictures share a folder without clashing, as the results take the base name with
    // .lbm.
    convert(plan_images({dir.path("gradient.png"), dir.path("small.png")}, dir.str(),
                        PictureFormat::pbm_packed, Drawing::vga_pixels),
            {}, files);
    // The pictures get their final names only here, so reading them back has to come after.
    files.commit();
    const ReadPicture a = read_picture(dir.path("gradient.lbm"));
    const ReadPicture b = read_picture(dir.path("small.lbm"));
    EXPECT_EQ(a.palette, b.palette);
    // Sums the absolute differences over all three channels; single pixels may be well off as long
    // as the mean is small.
    long error = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::array<int, 3> got = shown(a, x, y);
            for (int ch = 0; ch < 3; ++ch)
                error += std::abs(got[ch] - fixtures::pixel(gradient, x, y)[ch]);
        }
    // The divisor is 9216 channel values, so the sum must stay below 55296. Writing 64.0 keeps the
    // division from being cut to a whole number.
    EXPECT_LT(error / (64.0 * 48 * 3), 6.0);  // dithered: near on average
}

TEST(ReadPicture, ReportsWhatIsNotAPicture) {
    fixtures::TempDir dir;
    write_file(dir.path("text"), {'h', 'e', 'l', 'l', 'o'});
    // A bare IFF header: FORM, a big-endian length of 4 that covers just the type, then ILBM with
    // no chunks after it.
    write_file(dir.path("ilbm"), {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'});
    EXPECT_THROW((void)read_picture(dir.path("missing")), std::runtime_error);
    EXPECT_THROW((void)read_picture(dir.path("text")), std::runtime_error);
    try {
        (void)read_picture(dir.path("ilbm"));
        // Reached only when nothing was thrown; without it the test would pass on a reader that
        // accepts the file.
        FAIL() << "an ILBM was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), dir.path("ilbm") + ": No DP II file");
    }
}

TEST(Convert, RefusesImagesNoPictureHolds) {
    fixtures::TempDir dir;
    // 256 x 256 is 65536 pixels, one more than the 65535 a picture may have, though neither side
    // is long in itself. The 320 x 200 screen has 64000 and fits.
    fixtures::write_rgba_png(dir.path("wide.png"), fixtures::pattern(256, 256, 3));
    EXPECT_THROW((void)plan_images({dir.path("wide.png")}, dir.str(), PictureFormat::rix,
                                   Drawing::vga_pixels),
                 std::runtime_error);
    // No such file was written, so planning itself has to fail, before anything is converted.
    EXPECT_THROW((void)plan_images({dir.path("none.png")}, dir.str(), PictureFormat::rix,
                                   Drawing::vga_pixels),
                 std::runtime_error);
}

}  // namespace
