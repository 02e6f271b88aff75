// What the page provides to a video run besides the machine's functions (video_page.js).
#pragma once

extern "C" {

// `count` frames fall due, at machine time `us` at the latest; the screen is in mode 13h
// (`graphics`) and `changed` says whether its pixels or colours differ from the frames before.
// Yields to the page until it can take more.
void page_video_frames(int count, int graphics, int changed, double us);
// How long a pass of the song lasts (microseconds), or a negative number when not known.
void page_video_pass_length(double us);
// The program has ended with `status` at machine time `us`.
void page_video_exit(double us, int status);
}
