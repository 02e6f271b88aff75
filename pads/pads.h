// The drum pad table: one pad per drum note 27 to 87, with its drawing.
#pragma once

#include <cstdint>

#include "picture/picture.h"

// The drum channel (MIDI channel 10, counted from 0) and the drum notes that have a pad.
inline constexpr int DRUM_CHANNEL = 9;
inline constexpr int PAD_FIRST_NOTE = 27;
inline constexpr int PAD_LAST_NOTE = 87;

// True for a drum note that may have a pad.
inline bool pad_is_drum_note(int note) {
    return note >= PAD_FIRST_NOTE && note <= PAD_LAST_NOTE;
}

void pad_register(int note, Picture* picture_a, Picture* picture_b, std::uint16_t width,
                  std::uint16_t height, int x, int y);
void pad_toggle(int channel, int note);
void pad_pictures(int note, Picture** picture_a, Picture** picture_b);
void pads_draw_all();
// Sets to 1 every byte of `mask` (one a byte of the 64 KiB video window) that a registered pad
// draws into, with the wrap of its drawing; leaves the others as they are.
void pads_mark_covered(std::uint8_t* mask);
void pads_free_all();
