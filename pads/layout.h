// The band layout file: the background and the pads.
#pragma once

#include <cstdio>

// The layout the program reads when the command line names none.
inline constexpr char DEFAULT_LAYOUT[] = "default.stg";
// A layout file larger than this is not read.
inline constexpr long LAYOUT_BYTES_MAX = 1L << 20;

// Where a layout's entries go, in file order: the background's picture, and each pad of the
// drum channel with its two pictures and place. With `report`, every entry skipped is said on
// the console.
struct LayoutEntries {
    void (*background)(const char* name, void* context);
    void (*pad)(int note, const char* name_a, const char* name_b, int x, int y, void* context);
    void* context;
    bool report;
};

// Splits an open layout file into its entries, as read_layout does.
void read_layout_entries(std::FILE* file, const LayoutEntries& entries);

void read_layout(const char* name);
void load_pad(int note, const char* name_a, const char* name_b, int x, int y);
