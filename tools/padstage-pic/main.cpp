// padstage-pic: makes band pictures from PNG images, and PNG images from band pictures.
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "band.h"
#include "command_line/numbers.h"
#include "command_line/reader.h"
#include "command_line/refusal.h"
#include "convert.h"
#include "driver/base/console.h"
#include "input.h"
#include "output_files.h"
#include "pads/layout.h"
#include "pc/core/machine.h"
#include "read_picture.h"

namespace {

namespace fs = std::filesystem;
using namespace padpic;
using command_line::Refusal;
using command_line::Value;

// The text is built at run time because the default layout name is put into the middle of it. The
// raw string after DEFAULT_LAYOUT therefore opens with the closing parenthesis of "(default:
// ...)". A parenthesis directly followed by a double quote would end either raw string early. This
// must stay defined above kReader, which keeps a pointer into it.
const std::string kUsage = std::string(R"(Usage: padstage-pic [OPTION]... IMAGE...
  or:  padstage-pic --band=LIST [OPTION]...
  or:  padstage-pic --to-png [OPTION]... PICTURE...
Make RIX3 and PBM pictures for padstage from PNG images, and PNG images from
such pictures.

With IMAGEs, quantizes them all together to one palette and writes each as a
picture of the same base name. With --band, does the same for every picture
that a pad list names, taking each from the PNG image of the same base name,
and writes the band layout file. Where a pad's image is transparent, the
background shows through.

  -b, --band=LIST          make the band that the pad list LIST describes
  -L, --layout-only        with --band, write only the layout file
  -n, --layout-name=NAME   the layout file's name (default: )") +
                           DEFAULT_LAYOUT + R"()
  -i, --image-dir=DIR      where --band finds the images (default: the list's
                           directory)
  -o, --output-dir=DIR     where to write, made when missing (default: the
                           current directory; for --to-png, next to each
                           picture)
  -f, --format=FORMAT      for IMAGEs: rix (default) or pbm
  -p, --plain              store PBM bodies plain instead of packed with
                           ByteRun1
  -c, --colors=N           use at most N colours, 2 to 256 (default: 256)
  -d, --dither=LEVEL       dithering from 0 (none) to 1 (full, the default)
      --square-pixels      the images are drawn with square pixels (a
                           background of 320 x 240, pad corners measured on
                           it): squeeze them to the VGA's pixels, which are
                           1.2 times as tall as wide
      --force              replace files that exist already
  -t, --to-png             write each PICTURE as a PNG image named PICTURE.png
  -h, --help               show this help and exit
  -V, --version            show the version and exit

A pad list has one entry a line; '#' begins a comment:
  background NAME          the 320 x 200 background picture (every list names
                           one)
  NOTE RESTING STRUCK X Y  a pad for drum NOTE (27 to 87) of MIDI channel 10:
                           the picture at rest, the picture while struck, and
                           its top-left corner
A picture name ending in .rix makes a RIX3 file; .lbm, .pbm or .iff makes a PBM
file. Picture and layout names are bare file names: everything is written
inside the output folder, and a run that fails writes nothing.
)";

// 1,048,576 bytes; make_band has read_small_file refuse a longer pad list.
constexpr std::size_t kLongestList = 1 << 20;
// Options without a letter are numbered upwards from kLongOnly, so kSquarePixels is one more than
// kForce. take_option switches on these and on the letters together, so none may equal a letter
// used there.
enum LongOnly { kForce = command_line::kLongOnly, kSquarePixels };

// The second member of each row is the code that take_option receives. That switch has no default
// case, so a row added here without a case there would be accepted and do nothing.
const command_line::Reader kReader({"padstage-pic", kUsage.c_str()},
                                   {
                                       {"band", 'b', Value::kRequired},
                                       {"layout-only", 'L'},
                                       {"layout-name", 'n', Value::kRequired},
                                       {"image-dir", 'i', Value::kRequired},
                                       {"output-dir", 'o', Value::kRequired},
                                       {"format", 'f', Value::kRequired},
                                       {"plain", 'p'},
                                       {"colors", 'c', Value::kRequired},
                                       {"dither", 'd', Value::kRequired},
                                       {"to-png", 't'},
                                       {"force", kForce},
                                       {"square-pixels", kSquarePixels},
                                   });

// Filled by take_option one option at a time, then checked and completed by take_files; the work
// functions only read it. The defaults here are what a run without options uses.
struct Options {
    std::string band;
    bool layout_only = false;
    std::string layout_name = DEFAULT_LAYOUT;
    std::string image_dir;
    std::string output_dir;  // empty: the default
    bool force = false;
    Drawing drawing = Drawing::vga_pixels;
    PictureFormat format = PictureFormat::rix;
    bool plain = false;
    QuantizeOptions quantize;
    bool to_png = false;
    std::vector<std::string> files;
};

// Only records what was given, so a repeated option keeps its last value. Rules that involve two
// options wait for take_files, since options may come in either order. `value` is used only for
// the options the table marks kRequired.
void take_option(Options& o, int opt, const char* value) {
    switch (opt) {
        case 'b':
            o.band = value;
            break;
        case 'L':
            o.layout_only = true;
            break;
        case 'n':
            o.layout_name = value;
            break;
        case 'i':
            o.image_dir = value;
            break;
        case 'o':
            o.output_dir = value;
            break;
        case 'f':
            // The comparison is exact, so "RIX" is refused. "pbm" means packed here even if
            // --plain came earlier; take_files settles that.
            if (std::string(value) == "rix")
                o.format = PictureFormat::rix;
            else if (std::string(value) == "pbm")
                o.format = PictureFormat::pbm_packed;
            else
                throw Refusal(std::string("unknown format '") + value + "' (rix or pbm)");
            break;
        case 'p':
            o.plain = true;
            break;
        case 'c':
            // The upper limit is the number of entries in a Palette.
            o.quantize.max_colors = command_line::whole_number(
                value, {"--colors", 2, 256, command_line::Wording::kRange});
            break;
        case 'd':
            o.quantize.dithering = static_cast<float>(command_line::decimal_number(
                value, {"--dither", 0, 1, command_line::Wording::kRange}));
            break;
        case 't':
            o.to_png = true;
            break;
        case kForce:
            o.force = true;
            break;
        case kSquarePixels:
            o.drawing = Drawing::square_pixels;
            break;
    }
}

// Needs all options recorded already, because it judges them together. After it returns, there is
// either a band list and no operands, or at least one operand and no band.
void take_files(Options& o, std::span<char* const> operands) {
    // Done here so that "-p -f pbm" and "-f pbm -p" both give pbm_plain. With rix the flag changes
    // nothing; --band takes its formats from the picture names and is handed o.plain itself.
    if (o.plain && o.format == PictureFormat::pbm_packed) o.format = PictureFormat::pbm_plain;
    o.files.assign(operands.begin(), operands.end());
    if (!o.band.empty() && (o.to_png || !o.files.empty()))
        throw Refusal("--band takes no further files and no --to-png");
    if (o.band.empty() && o.files.empty()) throw Refusal("no files given");
    if (o.layout_only && o.band.empty()) throw Refusal("--layout-only goes with --band");
    // make_band joins this name to the output folder, where an absolute path would replace the
    // folder and ".." would climb out of it.
    if (!is_bare_name(o.layout_name))
        throw Refusal("--layout-name takes a bare file name; --output-dir says where");
}

// For --band and IMAGE runs only; to_png has a different default, the folder of each picture.
std::string output_folder(const Options& o) {
    return o.output_dir.empty() ? "." : o.output_dir;
}

// Goes to standard error and leaves the exit status alone. It serves both the placement warnings
// and the notes of OutputFiles.
void warn(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings)
        std::cerr << "padstage-pic: " << shown(warning.c_str()).text << "\n";
}

// With square pixels the list's corners were measured on the square-pixel drawing.
void to_vga_corners(BandList& band) {
    // Only y changes, since the squeeze keeps the width: a corner at row 120 of 240 moves to row
    // 100 of 200. Applying this twice would squeeze the corners twice.
    for (PadEntry& pad : band.pads) pad.y = vga_rows(pad.y);
}

// Reads the list, brings its corners to VGA rows, then either checks the names and sizes or makes
// all pictures, and adds the layout last. Everything is only added to `files`; main commits it.
void make_band(const Options& o, OutputFiles& files) {
    std::istringstream list(read_small_file(o.band, kLongestList, "a pad list"));
    BandList band = parse_band_list(list, o.band);
    // Must come before both branches: the placement warnings, plan_band and the layout text all
    // take the corners in VGA rows.
    if (o.drawing == Drawing::square_pixels) to_vga_corners(band);
    const std::string folder = output_folder(o);
    // A list "sets/pads.txt" gives "sets"; a bare "pads.txt" gives an empty string.
    const std::string image_dir =
        o.image_dir.empty() ? fs::path(o.band).parent_path().string() : o.image_dir;
    // No picture is decoded or written on this path; the pad sizes come from the PNG headers.
    if (o.layout_only) {
        // The names a full run takes, so that the layout names no picture a run could not make.
        (void)format_for_name(band.background, o.plain);
        for (const PadEntry& pad : band.pads) {
            (void)format_for_name(pad.resting, o.plain);
            (void)format_for_name(pad.struck, o.plain);
        }
        warn(placement_warnings(band, pad_sizes_from_headers(band, image_dir, o.drawing)));
    } else {
        // Planning comes before make_folder, so an image that fails here leaves no new folder
        // behind, and the warnings are out before the quantizing starts.
        const BandPlan plan = plan_band(band, image_dir, folder, o.plain, o.drawing);
        warn(placement_warnings(band, plan.pad_sizes));
        // convert adds the pictures, whose temporary files are created beside their targets, so
        // the folder has to exist first.
        files.make_folder(folder);
        convert(plan.conversions, o.quantize, files);
    }
    // Needed for --layout-only; after a full run the folder is there already and the call records
    // nothing new.
    files.make_folder(folder);
    const std::string text = layout_text(band);
    // If a picture has already taken this name, add throws because the contents differ.
    files.add(fs::path(folder) / o.layout_name, Bytes(text.begin(), text.end()));
}

// Each picture as PICTURE.png, next to it or in the output folder.
void to_png(const Options& o, OutputFiles& files) {
    for (const std::string& name : o.files) {
        const ReadPicture picture = read_picture(name);
        // The old ending stays, so a.rix and a.lbm do not collide: "art/a.lbm" becomes
        // "art/a.lbm.png", or "out/a.lbm.png" with -o out. With -o, pictures of the same name from
        // two folders share a target, which add accepts only for identical bytes.
        const fs::path target =
            o.output_dir.empty()
                ? fs::path(name + ".png")
                : fs::path(o.output_dir) / (fs::path(name).filename().string() + ".png");
        // A bare file name has an empty parent path, which stands for the current directory.
        files.make_folder(target.parent_path().empty() ? "." : target.parent_path());
        files.add(target, encode_png(picture.image, picture.palette));
    }
}

}  // namespace

int main(int argc, char** argv) {
    pc::set_front_end({.name = "padstage-pic", .title = "padstage-pic"});
    Options options;
    // A status from the reader means the run ends here, before any output is set up.
    if (const std::optional<int> status = kReader.read(
            argc, argv, [&](int opt, const char* value) { take_option(options, opt, value); },
            [&](std::span<char* const> operands) { take_files(options, operands); }))
        return *status;
    // Declared outside the try block so that the handler can still read its notes. Its destructor
    // removes the temporary files when an exception kept commit from finishing.
    OutputFiles files(options.force);
    try {
        // The order of these tests is free, since take_files refuses --band together with
        // --to-png.
        if (!options.band.empty()) {
            make_band(options, files);
        } else if (options.to_png) {
            to_png(options, files);
        } else {
            const std::string folder = output_folder(options);
            const std::vector<Conversion> plan =
                plan_images(options.files, folder, options.format, options.drawing);
            files.make_folder(folder);
            convert(plan, options.quantize, files);
        }
        // Until this call the results exist only under temporary names, so a failure in any
        // picture above leaves the targets as they were.
        files.commit();
    } catch (const std::exception& e) {
        warn(files.notes());
        std::cerr << "padstage-pic: " << shown(e.what()).text << "\n";
        return 1;
    }
    warn(files.notes());
    return 0;
}
