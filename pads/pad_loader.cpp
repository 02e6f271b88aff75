/*
 * Loads a drum pad's two pictures and puts them in the pad table. load_pad takes a PadFile for
 * each picture through opening, detection and measuring, then read_pictures fills the buffers and
 * register_pad hands them to the table. A failed open or detection shows as a null file or an
 * unknown kind, which stops the later steps.
 */
#include <cerrno>
#include <cstdlib>

#include "driver/base/console.h"
#include "pads/layout.h"
#include "pads/pads.h"
#include "pc/files.h"
#include "picture/picture.h"
#include "picture/screen.h"

namespace {

// One picture file of a pad, open and measured.
struct PadFile {
    const char* name;
    std::FILE* file;
    pc::Opened opened;
    int open_error;
    int kind;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t compression_flag;
};

PadFile open_pad_file(const char* name) {
    // The kind starts as PIC_UNKNOWN because load_pad tests it even when detect() never ran, as
    // when one of the two files did not open.
    PadFile pf{name, nullptr, pc::Opened::file, 0, PIC_UNKNOWN, 0, 0, 0};
    pf.file = open_picture_file(name, &pf.opened);
    pf.open_error = errno;
    return pf;
}

void report_open_failure(const PadFile& pf) {
    if (pf.file != nullptr) return;
    // The other file may have been opened since, so the errno saved with this one is put back
    // first.
    errno = pf.open_error;
    complain_not_opened(pf.name, pf.opened, PICTURE_FILE_BYTES_MAX);
}

void detect(PadFile& pf) {
    pf.kind = pic_detect(pf.file, PURPOSE_PAD);
    if (pf.kind == PIC_UNKNOWN)
        complain("%s: No Rix format or ILBM format found\n", shown(pf.name).text);
}

void close_pad_file(PadFile& pf) {
    if (pf.file != nullptr) std::fclose(pf.file);
    pf.file = nullptr;
}

// Reads both pictures into fresh, zeroed buffers; false (with its message) when none fit.
bool read_pictures(PadFile& a, PadFile& b, Picture** picture_a, Picture** picture_b) {
    // Picture A's size sets both buffers, as load_pad only warns when B's differs. The product
    // needs 32 bits: 320 by 205 is 65600, which 16 bits would cut to 64.
    const std::uint32_t bytes = std::uint32_t{a.width} * a.height;
    if (bytes > PICTURE_BYTES_MAX) {
        complain("%s: Picture of %ux%u is larger than %u bytes\n", shown(a.name).text, a.width,
                 a.height, static_cast<unsigned>(PICTURE_BYTES_MAX));
        return false;
    }
    *picture_a = bytes > 0 ? static_cast<Picture*>(std::calloc(bytes, 1)) : nullptr;
    *picture_b = *picture_a != nullptr ? static_cast<Picture*>(std::calloc(bytes, 1)) : nullptr;
    // Also reached for a picture of no area, for which nothing is allocated.
    if (*picture_b == nullptr) {
        complain("Memory error\n");
        std::free(*picture_a);
        return false;
    }
    const auto size = static_cast<std::uint16_t>(bytes);
    PicPalette unused{};  // a pad is shown in the background's colours
    complain_picture(
        pic_read_pixels(*picture_a, size, a.file, a.kind, a.width, a.compression_flag, &unused));
    complain_picture(
        pic_read_pixels(*picture_b, size, b.file, b.kind, b.width, b.compression_flag, &unused));
    // The results of the reads go only to complain_picture, so a partly read picture is still
    // registered, with zeros where nothing was written.
    return true;
}

// Registers the pad; the pictures of an earlier pad for the same note are released.
void register_pad(int note, Picture* picture_a, Picture* picture_b, const PadFile& a, int x,
                  int y) {
    // The old pointers must be fetched before pad_register overwrites them. They stay null for a
    // note that had no pad.
    Picture* old_a = nullptr;
    Picture* old_b = nullptr;
    pad_pictures(note, &old_a, &old_b);
    pad_register(note, picture_a, picture_b, a.width, a.height, x, y);
    std::free(old_a);
    std::free(old_b);
}

}  // namespace

void load_pad(int note, const char* name_a, const char* name_b, int x, int y) {
    if (!pad_is_drum_note(note)) {
        complain("Not a ultrasound drum instrument\n");
        return;
    }
    PadFile a = open_pad_file(name_a);
    PadFile b = open_pad_file(name_b);
    report_open_failure(a);
    report_open_failure(b);
    if (a.file != nullptr && b.file != nullptr) {
        detect(a);
        detect(b);
    }
    if (a.kind != PIC_UNKNOWN && b.kind != PIC_UNKNOWN) {
        complain_picture(pic_read_size(a.file, a.kind, &a.width, &a.height, &a.compression_flag));
        complain_picture(pic_read_size(b.file, b.kind, &b.width, &b.height, &b.compression_flag));
        if (a.width != b.width || a.height != b.height) {
            complain("WARNING: Picfiles do not have same dimensions\n");
        }
        Picture* picture_a = nullptr;
        Picture* picture_b = nullptr;
        if (read_pictures(a, b, &picture_a, &picture_b)) {
            register_pad(note, picture_a, picture_b, a, x, y);
        }
    }
    close_pad_file(a);
    close_pad_file(b);
}
