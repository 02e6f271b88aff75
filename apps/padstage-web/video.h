// A video in the page: the program on the simulated PC in machine time, as fast as the page can
// go, its frames and its MIDI messages handed to the page, which encodes them.
#pragma once

// padstage --video FPS_NUM FPS_DEN SONG [BAND]: one pass of the song at FPS_NUM / FPS_DEN frames a
// second (the VGA's refresh when either is not a positive number), ending as the program ends.
[[noreturn]] void make_video(int argc, char** argv);
