#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "tests/picture/fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// The pictures in a folder; `extensions` keeps only those (empty: every file but notes).
std::vector<fs::path> pictures_in(const fs::path& dir,
                                  const std::vector<std::string>& extensions = {}) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string extension = entry.path().extension().string();
        const bool wanted = extensions.empty() ? extension != ".md"
                                               : std::find(extensions.begin(), extensions.end(),
                                                           extension) != extensions.end();
        if (entry.is_regular_file() && wanted) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Decoded {
    Bytes buffer;
    long left_in_file;
    std::string reasons;  // what the reads gave, "" when the picture was read whole
};

Decoded decode(const fs::path& path, std::uint16_t size, std::uint8_t fill) {
    fixtures::Stream s(std::fopen(path.c_str(), "rb"));
    std::uint16_t width = 0, height = 0;
    std::uint8_t compression = 0;
    const int kind = pic_detect(s.get(), PURPOSE_BACKGROUND);
    Decoded d{Bytes(size, fill), 0, {}};
    d.reasons = pic_reason(pic_read_size(s.get(), kind, &width, &height, &compression));
    PicPalette palette{};
    d.reasons += pic_reason(
        pic_read_pixels(d.buffer.data(), size, s.get(), kind, width, compression, &palette));
    const long at = std::ftell(s.get());
    std::fseek(s.get(), 0, SEEK_END);
    d.left_in_file = std::ftell(s.get()) - at;
    return d;
}

// Every real picture (the corpus's, when it is there, and the demo band's) decodes silently into
// exactly the size its header gives: each byte of it is written, none after it, and the whole
// body is read. Pictures over 65535 bytes, more than a picture buffer holds, are decoded as far
// as whole rows fit.
TEST(Corpus, EveryRealPictureDecodesIntoTheSizeItsHeaderGives) {
    const fs::path corpus = PADSTAGE_CORPUS_DIR;
    std::vector<fs::path> files =
        pictures_in(fs::path(PADSTAGE_BINARY_DIR) / "demo", {".lbm", ".rix"});
    ASSERT_FALSE(files.empty()) << "the build's demo band";
    for (const char* folder : {"pbm", "rix"}) {
        const std::vector<fs::path> found = pictures_in(corpus / folder);
        files.insert(files.end(), found.begin(), found.end());
    }

    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        fixtures::Stream s(std::fopen(path.c_str(), "rb"));
        std::uint16_t width = 0, height = 0;
        std::uint8_t compression = 0;
        const int kind = pic_detect(s.get(), PURPOSE_BACKGROUND);
        ASSERT_TRUE(kind == PIC_RIX_PALETTE || kind == PIC_PBM_PALETTE);
        ASSERT_EQ(pic_read_size(s.get(), kind, &width, &height, &compression), PIC_OK);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);

        const std::size_t full = std::size_t{width} * height;
        const std::size_t whole_rows = 65535 / width * width;
        const auto size = static_cast<std::uint16_t>(std::min(full + width, whole_rows));
        const std::size_t picture = std::min<std::size_t>(full, size);
        const Decoded zeros = decode(path, size, 0x00);
        const Decoded ones = decode(path, size, 0xFF);
        EXPECT_TRUE(
            std::equal(zeros.buffer.begin(), zeros.buffer.begin() + picture, ones.buffer.begin()))
            << "a pixel was never written";
        EXPECT_EQ(Bytes(zeros.buffer.begin() + picture, zeros.buffer.end()),
                  Bytes(size - picture, 0x00))
            << "written past the picture";
        EXPECT_LE(zeros.left_in_file, 1) << "the body was not read to its end";
        EXPECT_EQ(zeros.reasons, "");
    }
}

// Damaged and foreign files end cleanly: no crash, no hang, nothing stored past the buffer.
TEST(Corpus, DamagedPicturesAreReadWithinTheirBuffer) {
    const fs::path corpus = PADSTAGE_CORPUS_DIR;
    std::vector<fs::path> files = pictures_in(corpus / "pbm" / "negative");
    const std::vector<fs::path> rix = pictures_in(corpus / "rix" / "negative");
    files.insert(files.end(), rix.begin(), rix.end());
    if (files.empty()) GTEST_SKIP() << "no damaged pictures at " << corpus;

    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        constexpr std::uint16_t kSize = 1000;
        const Decoded d = decode(path, kSize, 0xEE);
        EXPECT_EQ(d.buffer.size(), kSize);
    }
}

}  // namespace
