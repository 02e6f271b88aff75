/*
 * Keeps the drum pads in a table indexed by note and draws them straight into the video window.
 * pad_toggle flips a pad between its two pictures, and pads_draw_all does so for the whole table.
 * The table owns the registered pictures until pads_free_all releases them or a caller replaces
 * them.
 */
#include "pads/pads.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/video.h"
#include "picture/screen.h"

namespace {

constexpr std::uint16_t ROW_BYTES = pc::kScreenWidth;

struct DrumPad {
    std::uint8_t registered;
    Picture* picture_a;
    Picture* picture_b;
    std::uint16_t screen_offset;  // 320 * y + x, modulo 65536
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t shown;  // 1 while picture A is on screen
};

// Static storage starts zeroed, so each note begins unregistered, with null pictures.
DrumPad pads[PAD_LAST_NOTE - PAD_FIRST_NOTE + 1];

// Copies one picture row into the video window; offsets wrap at its 64 KiB end.
void copy_row(std::uint8_t* window, std::uint16_t offset, const Picture* row, std::uint16_t width) {
    // At offset 65500 a row of 100 bytes puts 36 before the window's end and 64 at its start; a
    // row that fits makes the second copy empty.
    const std::size_t before_end = std::min<std::size_t>(width, pc::kVideoWindowBytes - offset);
    std::memcpy(window + offset, row, before_end);
    std::memcpy(window, row + before_end, width - before_end);
}

}  // namespace

void pad_register(int note, Picture* picture_a, Picture* picture_b, std::uint16_t width,
                  std::uint16_t height, int x, int y) {
    if (!pad_is_drum_note(note)) return;
    DrumPad& pad = pads[note - PAD_FIRST_NOTE];
    pad.registered = 1;
    // Earlier pointers are overwritten without being freed: a caller replacing a pad takes them
    // first through pad_pictures.
    pad.picture_a = picture_a;
    pad.picture_b = picture_b;
    pad.width = width;
    pad.height = height;
    // The cast wraps the offset: y 204 and x 300 give 65580, stored as 44.
    pad.screen_offset = static_cast<std::uint16_t>(ROW_BYTES * y + x);
}

void pad_toggle(int channel, int note) {
    if (channel != DRUM_CHANNEL || !pad_is_drum_note(note)) return;
    DrumPad& pad = pads[note - PAD_FIRST_NOTE];
    if (pad.registered != 1) return;
    // A pad starts at 0, so its first toggle draws picture A and the next one picture B.
    pad.shown ^= 1;
    const Picture* source = pad.shown == 1 ? pad.picture_a : pad.picture_b;
    std::uint8_t* window = screen_pointer();
    std::uint16_t offset = pad.screen_offset;
    for (std::uint16_t row = 0; row < pad.height; ++row) {
        copy_row(window, offset, source, pad.width);
        source += pad.width;
        offset = static_cast<std::uint16_t>(offset + ROW_BYTES);
    }
}

void pad_pictures(int note, Picture** picture_a, Picture** picture_b) {
    // The outputs are left untouched for other notes, so callers set them to null beforehand.
    if (!pad_is_drum_note(note)) return;
    *picture_a = pads[note - PAD_FIRST_NOTE].picture_a;
    *picture_b = pads[note - PAD_FIRST_NOTE].picture_b;
}

void pads_mark_covered(std::uint8_t* mask) {
    for (const DrumPad& pad : pads) {
        if (pad.registered != 1) continue;
        std::uint16_t offset = pad.screen_offset;
        for (std::uint16_t row = 0; row < pad.height; ++row) {
            // The cast wraps each position as copy_row does, so the mask must hold 65536 bytes.
            for (std::uint16_t x = 0; x < pad.width; ++x)
                mask[static_cast<std::uint16_t>(offset + x)] = 1;
            offset = static_cast<std::uint16_t>(offset + ROW_BYTES);
        }
    }
}

void pads_draw_all() {
    // This toggles rather than redraws: a second call would change each registered pad to its
    // other picture.
    for (int note = PAD_FIRST_NOTE; note <= PAD_LAST_NOTE; ++note) pad_toggle(DRUM_CHANNEL, note);
}

// Leaves the table as at program start, so that no entry keeps a released picture.
void pads_free_all() {
    for (int note = PAD_FIRST_NOTE; note <= PAD_LAST_NOTE; ++note) {
        Picture* picture_a = nullptr;
        Picture* picture_b = nullptr;
        pad_pictures(note, &picture_a, &picture_b);
        if (picture_a != nullptr) std::free(picture_a);
        if (picture_b != nullptr) std::free(picture_b);
        pads[note - PAD_FIRST_NOTE] = DrumPad{};
    }
}
