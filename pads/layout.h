// The band layout file: the background and the pads.
#pragma once

void read_layout(const char* name);
void load_pad(int note, const char* name_a, const char* name_b, int x, int y);
