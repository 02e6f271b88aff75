// ByteRun1 unpacking of a full-screen packed PBM, against a plain copy of the same 64000 bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kScreenBytes = 64000;

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void put_chunk(Bytes& out, const char* id, const Bytes& data) {
    out.insert(out.end(), id, id + 4);
    put_be32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks are padded to an even length, but the size written above does not count the pad byte.
    if (data.size() % 2 == 1) out.push_back(0);
}

// A 320 x 200 picture packed as a drawing usually is: short literals between runs of one colour.
Bytes synthetic_pbm() {
    // Width and height, big-endian: 0x0140 is 320 and 0x00C8 is 200. Byte 10 of the 20-byte header
    // is the compression, where 1 means ByteRun1.
    Bytes header = {0x01, 0x40, 0x00, 0xC8};
    header.resize(20, 0);
    header[10] = 1;
    Bytes body;
    for (int row = 0; row < 200; ++row) {
        for (int part = 0; part < 4; ++part) {  // 4 x (16 literals + a run of 64) = 320
            // A control byte n up to 127 announces n + 1 literal bytes, so 15 stands for 16.
            body.push_back(15);
            for (int i = 0; i < 16; ++i) body.push_back(std::uint8_t(row + part * 16 + i));
            // A control byte n above 128 repeats the next byte 257 - n times: 193 gives 64. Each
            // part thus packs 80 pixels into 19 bytes, and the whole body takes 200 * 4 * 19 =
            // 15,200.
            body.push_back(std::uint8_t(257 - 64));
            body.push_back(std::uint8_t(row ^ part));
        }
    }
    Bytes chunks;
    put_chunk(chunks, "BMHD", header);
    put_chunk(chunks, "BODY", body);
    Bytes file = {'F', 'O', 'R', 'M'};
    // The FORM size counts the four letters of the type and the chunks, but not the eight bytes
    // before them.
    put_be32(file, std::uint32_t(4 + chunks.size()));
    file.insert(file.end(), {'P', 'B', 'M', ' '});
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

Bytes corpus_pbm() {
    const auto path = std::filesystem::path(PADSTAGE_CORPUS_DIR) / "pbm" / "sr__FOREST_FINAL.LBM";
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which unpack reports as a skipped
    // benchmark.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void unpack(benchmark::State& state, const Bytes& file) {
    if (file.empty()) {
        state.SkipWithError("picture not available");
        return;
    }
    // The stream reads straight from the vector's memory, so file must outlive it; the mode is
    // read-only, so the cast leads to no writes.
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb");
    Bytes dest(kScreenBytes);
    for (auto _ : state) {
        // Each round has to start at the first byte again, since the previous one moved the
        // stream. The kind, width and compression found on the way are then passed on to the pixel
        // reader.
        std::rewind(stream);
        std::uint16_t width = 0, height = 0;
        std::uint8_t compression = 0;
        const int kind = pic_detect(stream, PURPOSE_PAD);
        PicPalette palette;
        (void)pic_read_size(stream, kind, &width, &height, &compression);
        (void)pic_read_pixels(dest.data(), kScreenBytes, stream, kind, width, compression,
                              &palette);
        benchmark::DoNotOptimize(dest.data());
    }
    std::fclose(stream);
    // Counts unpacked bytes, not packed ones, so the rate compares directly with the plain copy's.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kScreenBytes);
}

void BM_ByteRun1_Synthetic(benchmark::State& state) {
    unpack(state, synthetic_pbm());
}
void BM_ByteRun1_RealPicture(benchmark::State& state) {
    unpack(state, corpus_pbm());
}

void BM_Memcpy_ScreenBytes(benchmark::State& state) {
    const Bytes source(kScreenBytes, 0x5A);
    Bytes dest(kScreenBytes);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), kScreenBytes);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kScreenBytes);
}

BENCHMARK(BM_ByteRun1_Synthetic);
BENCHMARK(BM_ByteRun1_RealPicture);
BENCHMARK(BM_Memcpy_ScreenBytes);

}  // namespace
