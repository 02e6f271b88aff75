// Screens drawn straight from their colours into 4:4:4 frames hold exactly the values that
// fitting them to the frame pixel by pixel and converting the whole frame gives; in 4:2:0 each
// colour sample is the mean of the four it covers.
#include <gtest/gtest.h>

#include <cstring>

#include "render/encoders/av.h"

namespace render {
namespace {

constexpr int kWidth = 320, kHeight = 200;

// A screen of `colours` colours, none of them black, in one-pixel stripes and blocks so that a
// skipped or doubled row or column shows.
Image screen_of(int colours) {
    Image image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3), {}};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int i = (y < 100 ? x * 7 + y * 13 : x / 3 + y / 5 * 17) % colours;
            std::uint8_t* p = image.rgb.data() + (std::size_t(y) * kWidth + x) * 3;
            p[0] = static_cast<std::uint8_t>(i * 37);
            p[1] = static_cast<std::uint8_t>(i * 101 + i / 256);
            p[2] = static_cast<std::uint8_t>(255 - i % 256);
        }
    return image;
}

// Each frame pixel takes the screen pixel under its centre; black outside the picture area.
Image fitted(const Image& screen, const FrameSize& s) {
    Image out{
        s.width, s.height, std::vector<std::uint8_t>(std::size_t(s.width) * s.height * 3), {}};
    for (int y = 0; y < s.picture_height; ++y)
        for (int x = 0; x < s.picture_width; ++x) {
            const int sx = (2 * x + 1) * screen.width / (2 * s.picture_width);
            const int sy = (2 * y + 1) * screen.height / (2 * s.picture_height);
            std::memcpy(out.rgb.data() + (std::size_t(s.y + y) * s.width + s.x + x) * 3,
                        screen.rgb.data() + (std::size_t(sy) * screen.width + sx) * 3, 3);
        }
    return out;
}

// The whole frame's 4:4:4 values with each colour sample the mean of the four pixels it covers.
av::Frame halved(const AVFrame& full) {
    av::Frame out = av::picture_frame(full.width, full.height, AV_PIX_FMT_YUV420P);
    std::memcpy(out->data[0], full.data[0], std::size_t(full.linesize[0]) * full.height);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < full.height / 2; ++y)
            for (int x = 0; x < full.width / 2; ++x) {
                const std::uint8_t* a = full.data[p] + 2 * y * full.linesize[p] + 2 * x;
                const std::uint8_t* b = a + full.linesize[p];
                out->data[p][y * out->linesize[p] + x] =
                    static_cast<std::uint8_t>((a[0] + a[1] + b[0] + b[1] + 2) / 4);
            }
    return out;
}

TEST(RenderPictureConversion, ColoursDrawnStraightMatchTheWholeFrameConversion) {
    const Image screen = screen_of(256);
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P}) {
        SCOPED_TRACE(format == AV_PIX_FMT_YUV444P ? "4:4:4" : "4:2:0");
        const FrameSize sizes[] = {
            {640, 480},                        // the default
            {320, 200},                        // one frame pixel a screen pixel
            {1440, 1080},                      // blocks of 4.5 by 5.4
            {1920, 1080, 240, 0, 1440, 1080},  // bars left and right
            {640, 640, 0, 80, 640, 480},       // bars above and below
        };
        const int shift = format == AV_PIX_FMT_YUV420P ? 1 : 0;
        for (const FrameSize& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            av::PictureConverter whole;
            av::PaletteConverter palette;
            ASSERT_TRUE(whole.open(size.width, size.height, AV_PIX_FMT_YUV444P));
            ASSERT_TRUE(palette.open(size, format));
            av::Frame wanted = whole.convert(fitted(screen, size));
            if (format == AV_PIX_FMT_YUV420P) wanted = halved(*wanted);
            const av::Frame drawn = av::picture_frame(size.width, size.height, format);
            ASSERT_TRUE(wanted && drawn);
            ASSERT_TRUE(palette.draw(screen, *drawn));
            int wrong = 0;
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p > 0 ? AV_CEIL_RSHIFT(size.height, shift) : size.height); ++y)
                    for (int x = 0; x < (p > 0 ? AV_CEIL_RSHIFT(size.width, shift) : size.width);
                         ++x) {
                        const int a = wanted->data[p][y * wanted->linesize[p] + x];
                        const int b = drawn->data[p][y * drawn->linesize[p] + x];
                        if (a != b && ++wrong <= 3)
                            ADD_FAILURE() << "plane " << p << " pixel " << x << "," << y << " is "
                                          << b << ", not " << a;
                    }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(RenderPictureConversion, OtherScreensAndFormatsAreLeftToTheWholeFrameConversion) {
    const FrameSize size{640, 480};
    av::PaletteConverter palette;
    EXPECT_FALSE(palette.open(size, AV_PIX_FMT_YUV422P));
    ASSERT_TRUE(palette.open(size, AV_PIX_FMT_YUV444P));
    const av::Frame frame = av::picture_frame(size.width, size.height, AV_PIX_FMT_YUV444P);
    ASSERT_TRUE(frame);
    std::memset(frame->data[0], 7, static_cast<std::size_t>(frame->linesize[0]));
    EXPECT_FALSE(palette.draw(screen_of(257), *frame));  // and black for the bars
    EXPECT_EQ(frame->data[0][0], 7) << "nothing drawn";
}

}  // namespace
}  // namespace render
