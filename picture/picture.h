// Data-file lookup and the picture reader for RIX3 and IFF PBM files.
#pragma once

#include <cstdint>
#include <cstdio>

// One palette index per pixel, rows from the top without gaps, at most 65535 bytes.
using Picture = std::uint8_t;

enum PicKind {
    PIC_UNKNOWN = 0,
    PIC_RIX_PALETTE = 1,
    PIC_RIX = 2,
    PIC_PBM_PALETTE = 3,
    PIC_PBM = 4,
};

inline constexpr int PURPOSE_BACKGROUND = 1;
inline constexpr int PURPOSE_PAD = 2;
inline constexpr int DATA_PATH_MAX = 59;

std::FILE* open_data_file(const char* name, const char* mode);
int pic_detect(std::FILE* file, int purpose);
void pic_read_size(std::FILE* file, int kind, std::uint16_t* width, std::uint16_t* height,
                   std::uint8_t* compression_flag);
void pic_read_pixels(Picture* dest, std::uint16_t size, std::FILE* file, int kind,
                     std::uint16_t width, std::uint8_t compression_flag);
void load_palette(std::FILE* file, int kind);
