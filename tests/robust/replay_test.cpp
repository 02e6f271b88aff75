// Replays the inputs kept for one fuzz target (its findings and its seeds) through the target's
// own entry function, built here without the fuzzer. Under the sanitize build this is the same
// check the fuzzer makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "SOURCES.md" && name[0] != '.')
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The seed directories listed for the target; "corpus/..." lies in the shared corpus, "build/..."
// in the build (the demo band and song).
std::vector<fs::path> seed_dirs() {
    std::ifstream list(fs::path(PADSTAGE_FUZZ_DIR) / "seeds" / (FUZZ_TARGET ".dirs"));
    std::vector<fs::path> dirs;
    for (std::string line; std::getline(list, line);) {
        if (line.rfind("corpus/", 0) == 0) {
            dirs.push_back(fs::path(PADSTAGE_CORPUS_DIR) / line.substr(7));
        } else if (line.rfind("build/", 0) == 0) {
            dirs.push_back(fs::path(PADSTAGE_BINARY_DIR) / line.substr(6));
        } else if (line.rfind("fuzz/", 0) == 0) {
            dirs.push_back(fs::path(PADSTAGE_FUZZ_DIR) / line.substr(5));
        }
    }
    return dirs;
}

void replay(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

TEST(FUZZ_REPLAY_SUITE, KeptFindingsRunCleanly) {
    const auto files = files_in(fs::path(PADSTAGE_FUZZ_DIR) / "regressions" / FUZZ_TARGET);
    if (files.empty()) GTEST_SKIP() << "no findings kept for " FUZZ_TARGET;
    replay(files);
}

TEST(FUZZ_REPLAY_SUITE, SeedsRunCleanly) {
    std::vector<fs::path> files;
    for (const fs::path& dir : seed_dirs()) {
        const auto more = files_in(dir);
        files.insert(files.end(), more.begin(), more.end());
    }
    if (files.empty()) GTEST_SKIP() << "no seeds present for " FUZZ_TARGET;
    replay(files);
}

}  // namespace
