// What the page provides to the machine in it (the functions of page.js).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The machine has booted: where its frame buffer and DAC registers are.
void page_machine_booted(const std::uint8_t* frame_buffer, const void* dac);
// Yields to the browser until the page's clock reads `ms` (performance.now()), when machine time
// will be `machine_us`. Returns 0 when the clock got there, 1 when input ended the wait before.
[[nodiscard]] int page_wait_until(double ms, double machine_us);
// A new picture, to be shown when the page's clock reads `ms`: the frame buffer's 64000 bytes
// followed by the DAC's 768, `length` bytes in all at `bytes` (the page copies them).
void page_picture(double ms, const std::uint8_t* bytes, std::size_t length);
// How far (ms) the machine may run ahead of the page's clock: the page plays the MIDI messages
// and shows the pictures of the steps run ahead at their own times.
[[nodiscard]] double page_lead_ms();
// The next key typed in the page (-1 for Ctrl-C, a break), or -2 when none is waiting.
int page_take_key();
// The page's clock (ms) when it drew the oldest frame not yet taken, or a negative number.
[[nodiscard]] double page_take_frame();
// A MIDI message from the page's input: its length (at most `room` bytes are written), 0 when
// none is waiting; `ms` gets the page's clock when it arrived.
[[nodiscard]] std::size_t page_take_midi_in(std::uint8_t* bytes, std::size_t room, double* ms);
void page_console(int handle, const char* text, std::size_t length);
void page_video_mode(int mode);
// A complete MIDI message for the synthesizer, at machine time `us`.
void page_midi(double us, const std::uint8_t* bytes, std::size_t length);
// Every voice of the synthesizer stops at once.
void page_silence(double us);
// A far call into the MIDI driver, for the page's trace (when it keeps one).
void page_driver_call(double us, int function, int byte);
[[nodiscard]] int page_traces();
// The earliest machine time (microseconds) at which the page wants to see the screen, or a
// negative number; then the page takes the picture as it stands.
[[nodiscard]] double page_next_snapshot_us();
void page_take_snapshot(double us);
void page_program_ended(int status);
}
