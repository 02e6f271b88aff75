// padstage-pic: makes band pictures from PNG images, and PNG images from band pictures.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "band.h"
#include "convert.h"
#include "read_picture.h"

namespace {

namespace fs = std::filesystem;
using namespace padpic;

constexpr const char* kUsage = R"(Usage: padstage-pic [OPTION]... IMAGE...
  or:  padstage-pic --band=LIST [OPTION]...
  or:  padstage-pic --to-png [OPTION]... PICTURE...
Make RIX3 and PBM pictures for padstage from PNG images, and PNG images from such pictures.

With IMAGEs, quantizes them all together to one palette and writes each as a picture of the
same base name. With --band, does the same for every picture that a pad list names, taking each
from the PNG image of the same base name, and writes the band layout file. Where a pad's image
is transparent, the background shows through.

  -b, --band=LIST          make the band that the pad list LIST describes
  -L, --layout-only        with --band, write only the layout file
  -n, --layout-name=NAME   the layout file's name (default: default.stg)
  -i, --image-dir=DIR      where --band finds the images (default: the list's directory)
  -o, --output-dir=DIR     where to write (default: the current directory)
  -f, --format=FORMAT      for IMAGEs: rix (default) or pbm
  -p, --plain              store PBM bodies plain instead of packed with ByteRun1
  -c, --colors=N           use at most N colours, 2 to 256 (default: 256)
  -d, --dither=LEVEL       dithering from 0 (none) to 1 (full, the default)
  -t, --to-png             write each PICTURE as a PNG image of the same base name
  -h, --help               show this help and exit
  -V, --version            show the version and exit

A pad list has one entry a line; '#' begins a comment:
  background NAME          the 320 x 200 background picture
  NOTE RESTING STRUCK X Y  a pad for drum NOTE (27 to 87) of MIDI channel 10: the picture
                           at rest, the picture while struck, and its top-left corner
A picture name ending in .rix makes a RIX3 file; .lbm, .pbm or .iff makes a PBM file.
)";

struct Options {
    std::string band;
    bool layout_only = false;
    std::string layout_name = "default.stg";
    std::string image_dir;
    std::string output_dir = ".";
    PictureFormat format = PictureFormat::rix;
    bool plain = false;
    QuantizeOptions quantize;
    bool to_png = false;
    std::vector<std::string> files;
};

[[noreturn]] void usage_error(const std::string& message) {
    std::cerr << "padstage-pic: " << message << "\nTry 'padstage-pic --help' for more.\n";
    std::exit(2);
}

double number_option(const char* text, double low, double high, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || value < low || value > high)
        usage_error(std::string(what) + " must be from " + std::to_string(static_cast<int>(low)) +
                    " to " + std::to_string(static_cast<int>(high)) + ", not '" + text + "'");
    return value;
}

Options parse(int argc, char** argv) {
    static const option longs[] = {{"band", required_argument, nullptr, 'b'},
                                   {"layout-only", no_argument, nullptr, 'L'},
                                   {"layout-name", required_argument, nullptr, 'n'},
                                   {"image-dir", required_argument, nullptr, 'i'},
                                   {"output-dir", required_argument, nullptr, 'o'},
                                   {"format", required_argument, nullptr, 'f'},
                                   {"plain", no_argument, nullptr, 'p'},
                                   {"colors", required_argument, nullptr, 'c'},
                                   {"dither", required_argument, nullptr, 'd'},
                                   {"to-png", no_argument, nullptr, 't'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    Options o;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":b:Ln:i:o:f:pc:d:thV", longs, nullptr)) != -1;) {
        switch (c) {
            case 'b':
                o.band = optarg;
                break;
            case 'L':
                o.layout_only = true;
                break;
            case 'n':
                o.layout_name = optarg;
                break;
            case 'i':
                o.image_dir = optarg;
                break;
            case 'o':
                o.output_dir = optarg;
                break;
            case 'f':
                if (std::string(optarg) == "rix")
                    o.format = PictureFormat::rix;
                else if (std::string(optarg) == "pbm")
                    o.format = PictureFormat::pbm_packed;
                else
                    usage_error(std::string("unknown format '") + optarg + "' (rix or pbm)");
                break;
            case 'p':
                o.plain = true;
                break;
            case 'c':
                o.quantize.max_colors = static_cast<int>(number_option(optarg, 2, 256, "--colors"));
                break;
            case 'd':
                o.quantize.dithering = static_cast<float>(number_option(optarg, 0, 1, "--dither"));
                break;
            case 't':
                o.to_png = true;
                break;
            case 'h':
                std::cout << kUsage;
                std::exit(0);
            case 'V':
                std::cout << "padstage-pic " PADSTAGE_VERSION "\n";
                std::exit(0);
            case ':':
                usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
            default:
                usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (o.plain && o.format == PictureFormat::pbm_packed) o.format = PictureFormat::pbm_plain;
    o.files.assign(argv + optind, argv + argc);
    if (!o.band.empty() && (o.to_png || !o.files.empty()))
        usage_error("--band takes no further files and no --to-png");
    if (o.band.empty() && o.files.empty()) usage_error("no files given");
    if (o.layout_only && o.band.empty()) usage_error("--layout-only goes with --band");
    return o;
}

void make_band(const Options& o) {
    std::ifstream list(o.band);
    if (!list) throw std::runtime_error(o.band + ": cannot be read");
    const BandList band = parse_band_list(list, o.band);
    if (!o.layout_only) {
        const std::string image_dir =
            o.image_dir.empty() ? fs::path(o.band).parent_path().string() : o.image_dir;
        convert(plan_band(band, image_dir, o.output_dir, o.plain), o.quantize);
    }
    const std::string layout = (fs::path(o.output_dir) / o.layout_name).string();
    std::ofstream out(layout, std::ios::binary | std::ios::trunc);
    out << layout_text(band);
    if (!out.flush()) throw std::runtime_error(layout + ": cannot be written");
}

void to_png(const Options& o) {
    for (const std::string& name : o.files) {
        const ReadPicture picture = read_picture(name);
        const fs::path target = fs::path(o.output_dir) / fs::path(name).stem();
        write_png(target.string() + ".png", picture.image, picture.palette);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    try {
        if (!options.band.empty())
            make_band(options);
        else if (options.to_png)
            to_png(options);
        else
            convert(plan_images(options.files, options.output_dir, options.format),
                    options.quantize);
    } catch (const std::exception& e) {
        std::cerr << "padstage-pic: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
