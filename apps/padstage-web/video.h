// A video in the page: the program on the simulated PC in machine time, as fast as the page can
// go, its frames and its MIDI messages handed to the page, which encodes them.
#pragma once

// padstage --video FPS_NUM FPS_DEN SONG [BAND]: one pass of the song; the exit status.
[[noreturn]] void make_video(int argc, char** argv);
