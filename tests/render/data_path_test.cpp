// The band's folder may be of any length: the simulated PC gives it to the program as a drive.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/render/support.h"

namespace render_test {
namespace {

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The demo band in a folder of 200 characters shows exactly as from the build's own folder, with
// nothing said on standard error.
TEST(RenderDataPath, TheDemoBandPlaysFromAFolderOfAnyLength) {
    const test_support::TempDir dir;
    const fs::path folder = test_support::folder_of_length(dir.path(), 200);
    test_support::copy_demo_band(folder);
    const auto snapshot = [&](const fs::path& band, const std::string& name) {
        const fs::path picture = dir.path() / name;
        const Result r = run_render({"--raw", "--until", "20.2", "--snapshot",
                                     "20.1:" + picture.string(), (band / "demo.mid").string()},
                                    band);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return bytes_of(picture);
    };
    const std::string from_long_folder = snapshot(folder, "long.png");
    EXPECT_FALSE(from_long_folder.empty());
    EXPECT_EQ(from_long_folder, snapshot(demo_dir(), "short.png"));
}

}  // namespace
}  // namespace render_test
