#include "picture/picture.h"

#include <algorithm>
#include <cstring>

#include "pc/video.h"
#include "picture/byterun1.h"

namespace {

constexpr std::size_t ID_BYTES = 4;
constexpr int PALETTE_COLOURS = 256;
constexpr std::uint64_t RIX_SKIP_BEFORE_PALETTE = 2;
constexpr std::uint64_t RIX_SKIP_WITH_PALETTE = 2 + 3 * PALETTE_COLOURS;
constexpr std::uint64_t BMHD_SIZE_FIELDS = 4;
constexpr std::uint64_t BMHD_COMPRESSION_AT =
    14;  // remaining count when the compression byte comes

// One byte of the stream; a byte read at the end of the file counts as 0.
std::uint8_t read_byte(std::FILE* file) {
    const int c = std::fgetc(file);
    return c == EOF ? 0 : static_cast<std::uint8_t>(c);
}

void skip_bytes(std::FILE* file, std::uint64_t count) {
    while (count > 0 && std::fgetc(file) != EOF) --count;
}

// Reads up to `size` bytes of pixels: a picture whose file ends early keeps what the buffer held
// beyond the bytes there were.
void read_pixels_there_are(Picture* dest, std::size_t size, std::FILE* file) {
    const std::size_t got = std::fread(dest, 1, size, file);
    static_cast<void>(got);
}

// Reads a 4-byte block; false when the file ended before all four bytes.
bool read_id(std::FILE* file, char id[ID_BYTES]) {
    std::memset(id, 0, ID_BYTES);
    return std::fread(id, 1, ID_BYTES, file) == ID_BYTES;
}

std::uint32_t read_be32(std::FILE* file) {
    unsigned char b[4] = {};
    if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint16_t read_be16(std::FILE* file) {
    const std::uint8_t high = read_byte(file);
    return static_cast<std::uint16_t>(high << 8 | read_byte(file));
}

std::uint16_t read_le16(std::FILE* file) {
    const std::uint8_t low = read_byte(file);
    return static_cast<std::uint16_t>(read_byte(file) << 8 | low);
}

// Chunk lengths count the data only; odd ones are followed by a pad byte.
std::uint64_t padded(std::uint32_t length) {
    return std::uint64_t{length} + (length & 1);
}

// Passes over chunks until the wanted one; on success the stream stands at its length field.
// Chunks come in file order, so one that lies behind the starting point is not found.
bool find_chunk(std::FILE* file, const char* wanted) {
    char id[ID_BYTES];
    bool whole = read_id(file, id);
    while (!(whole && std::memcmp(id, wanted, ID_BYTES) == 0)) {
        if (std::feof(file) || std::ferror(file)) return false;
        skip_bytes(file, padded(read_be32(file)));
        whole = read_id(file, id);
    }
    return true;
}

PicStatus read_pbm_size(std::FILE* file, std::uint16_t* width, std::uint16_t* height,
                        std::uint8_t* compression_flag) {
    *compression_flag = 0;
    (void)read_be32(file);  // the FORM length does not bound the chunks
    char type[ID_BYTES];
    if (!read_id(file, type) || std::memcmp(type, "PBM ", ID_BYTES) != 0) {
        *width = *height = 0;
        return PIC_NO_PBM_TYPE;
    }
    if (!find_chunk(file, "BMHD")) {
        *width = *height = 0;
        return PIC_NO_BMHD;
    }
    std::uint64_t left = padded(read_be32(file));
    *width = read_be16(file);
    *height = read_be16(file);
    while (left > BMHD_SIZE_FIELDS) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        if (left == BMHD_COMPRESSION_AT) *compression_flag = static_cast<std::uint8_t>(c);
        --left;
    }
    return PIC_OK;
}

// The palette's 256 colours; PBM files hold 8-bit values, RIX3 files the DAC's 6 bits.
void read_palette(std::FILE* file, int kind, PicPalette* palette) {
    const int shift = kind == PIC_RIX_PALETTE ? 0 : 2;
    for (auto& colour : palette->rgb)
        for (std::uint8_t& value : colour) value = read_byte(file) >> shift;
    palette->loaded = true;
}

void read_body(Picture* dest, std::uint16_t size, std::FILE* file, std::uint16_t width,
               std::uint8_t compression_flag) {
    const std::uint32_t length = read_be32(file);
    if (compression_flag != 0) {
        pic_unpack_byterun1(dest, size, file, length, width);
    } else if ((width & 1) == 0) {
        read_pixels_there_are(dest, size, file);
    } else {
        // Odd rows are stored with a pad byte after each; a last, partial row ends the reading.
        for (std::size_t filled = 0; filled < size;) {
            const std::size_t row = std::min<std::size_t>(width, size - filled);
            const std::size_t got = std::fread(dest + filled, 1, row, file);
            filled += got;
            if (got < width) return;
            skip_bytes(file, 1);
        }
    }
}

}  // namespace

const char* pic_reason(PicStatus status) {
    switch (status) {
        case PIC_OK:
            return "";
        case PIC_NO_PBM_TYPE:
            return "No DP II file";
        case PIC_NO_BMHD:
            return "No good ILBM [BMHD]\n";
        case PIC_NO_CMAP:
            return "No good ILBM [CMAP]\n";
        case PIC_NO_BODY:
            return "No good ILBM [BODY]\n";
    }
    return "";
}

int pic_detect(std::FILE* file, int purpose) {
    char magic[ID_BYTES];
    if (!read_id(file, magic)) return PIC_UNKNOWN;
    const bool background = purpose == PURPOSE_BACKGROUND;
    if (std::memcmp(magic, "RIX3", ID_BYTES) == 0) return background ? PIC_RIX_PALETTE : PIC_RIX;
    if (std::memcmp(magic, "FORM", ID_BYTES) == 0) return background ? PIC_PBM_PALETTE : PIC_PBM;
    return PIC_UNKNOWN;
}

PicStatus pic_read_size(std::FILE* file, int kind, std::uint16_t* width, std::uint16_t* height,
                        std::uint8_t* compression_flag) {
    if (kind == PIC_RIX_PALETTE || kind == PIC_RIX) {
        *width = read_le16(file);
        *height = read_le16(file);
        *compression_flag = 0;
    } else if (kind == PIC_PBM_PALETTE || kind == PIC_PBM) {
        return read_pbm_size(file, width, height, compression_flag);
    }
    return PIC_OK;
}

void pic_show_palette(const PicPalette& palette) {
    if (!palette.loaded) return;
    for (int index = 0; index < PALETTE_COLOURS; ++index) {
        const std::uint8_t* rgb = palette.rgb[index];
        pc::bios_set_dac_register(static_cast<std::uint8_t>(index), rgb[0], rgb[1], rgb[2]);
    }
}

PicStatus pic_read_pixels(Picture* dest, std::uint16_t size, std::FILE* file, int kind,
                          std::uint16_t width, std::uint8_t compression_flag, PicPalette* palette) {
    palette->loaded = false;
    switch (kind) {
        case PIC_RIX_PALETTE:
            skip_bytes(file, RIX_SKIP_BEFORE_PALETTE);
            read_palette(file, PIC_RIX_PALETTE, palette);
            read_pixels_there_are(dest, size, file);
            return PIC_OK;
        case PIC_RIX:
            skip_bytes(file, RIX_SKIP_WITH_PALETTE);
            read_pixels_there_are(dest, size, file);
            return PIC_OK;
        case PIC_PBM_PALETTE:
            if (!find_chunk(file, "CMAP")) return PIC_NO_CMAP;
            (void)read_be32(file);  // the palette is always 768 bytes, whatever the length says
            read_palette(file, PIC_PBM_PALETTE, palette);
            [[fallthrough]];
        case PIC_PBM:
            if (!find_chunk(file, "BODY")) return PIC_NO_BODY;
            read_body(dest, size, file, width, compression_flag);
            return PIC_OK;
        default:
            return PIC_OK;
    }
}
