// Data-file lookup and the picture reader for RIX3 and IFF PBM files.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "pc/files.h"

// One palette index per pixel, rows from the top without gaps, at most PICTURE_BYTES_MAX bytes.
using Picture = std::uint8_t;
inline constexpr std::uint32_t PICTURE_BYTES_MAX = UINT16_MAX;

enum PicKind {
    PIC_UNKNOWN = 0,
    PIC_RIX_PALETTE = 1,
    PIC_RIX = 2,
    PIC_PBM_PALETTE = 3,
    PIC_PBM = 4,
};

// Why a picture could not be read whole. The reader stores nothing else and prints nothing: its
// caller shows pic_reason(status) as the program's message.
enum PicStatus {
    PIC_OK = 0,
    PIC_NO_PBM_TYPE = 1,
    PIC_NO_BMHD = 2,
    PIC_NO_CMAP = 3,
    PIC_NO_BODY = 4,
};
// The message for a status, as the program shows it ("" for PIC_OK).
const char* pic_reason(PicStatus status);

// A picture's own palette, as the DAC takes it (6-bit values); set only by a background's read.
struct PicPalette {
    bool loaded;
    std::uint8_t rgb[256][3];
};

inline constexpr int PURPOSE_BACKGROUND = 1;
inline constexpr int PURPOSE_PAD = 2;
inline constexpr int DATA_PATH_MAX = 59;
// The data file's path: the directory PADSTAGE names, then the name; false (errno ENAMETOOLONG)
// when it does not fit.
bool data_file_path(const char* name, char (&path)[DATA_PATH_MAX + 1]);

std::FILE* open_data_file(const char* name, const char* mode);
// As open_data_file for a regular file of at most max_bytes, never waiting on a pipe or device.
pc::Opened open_bounded_data_file(const char* name, long max_bytes, std::FILE** file);
// Reports on standard error why a data file was not opened, errno giving the system's reason.
void complain_not_opened(const char* name, pc::Opened why, long max_bytes);
// A picture file has no size limit of its own: the reader takes only what it needs.
inline constexpr long PICTURE_FILE_BYTES_MAX = LONG_MAX;
std::FILE* open_picture_file(const char* name, pc::Opened* why);
int pic_detect(std::FILE* file, int purpose);
// The size (0 x 0 when it cannot be told) and the compression flag of a picture of `kind`.
PicStatus pic_read_size(std::FILE* file, int kind, std::uint16_t* width, std::uint16_t* height,
                        std::uint8_t* compression_flag);
// At most `size` pixels into dest; a background's palette into `palette` (loaded is set when it
// was read, which it may be even when the pixels then could not be).
PicStatus pic_read_pixels(Picture* dest, std::uint16_t size, std::FILE* file, int kind,
                          std::uint16_t width, std::uint8_t compression_flag, PicPalette* palette);
// Puts a palette that was read into the DAC.
void pic_show_palette(const PicPalette& palette);
