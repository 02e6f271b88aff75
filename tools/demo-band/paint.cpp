/*
 * Builds the SVG text for colour: a block of named gradients and the attribute strings that shapes
 * use to refer to them. The gradient helpers wrap a list of colour stops in an element with an id,
 * and paint_definitions joins the results into one <defs> block. Drawing code then passes
 * "url(#id)" or a plain colour to fill, stroke or fill_stroke. The link between the two halves is
 * only the text of the id, so the compiler does not notice a mismatch.
 */
#include "paint.h"

#include <string_view>

#include "svg.h"

namespace band {

namespace {

// `at` is the place along the gradient, from 0 at its start to 1 at its end.
struct Stop {
    double at;
    const char* colour;
};

std::string stops(std::initializer_list<Stop> list) {
    std::string out;
    for (const Stop& s : list) out += fmt("<stop offset='%.2f' stop-color='%s'/>", s.at, s.colour);
    return out;
}

// Shades from left to right, which makes an upright cylinder look round. Without other units, SVG
// measures 0 to 1 over the box of the shape being painted, so one gradient fits a drum of any
// size. A string_view need not end in a null, so its length goes along as the `%.*s` precision,
// which must be an int.
std::string across(std::string_view id, std::initializer_list<Stop> list) {
    return fmt("<linearGradient id='%.*s' x1='0' y1='0' x2='1' y2='0'>",
               static_cast<int>(id.size()), id.data()) +
           stops(list) + "</linearGradient>\n";
}

// The same from top to bottom, for cylinders that lie on their side and for surfaces such as the
// backdrop and the floor.
std::string downward(std::string_view id, std::initializer_list<Stop> list) {
    return fmt("<linearGradient id='%.*s' x1='0' y1='0' x2='0' y2='1'>",
               static_cast<int>(id.size()), id.data()) +
           stops(list) + "</linearGradient>\n";
}

// The centre sits a little left of and above the middle, so the highlight looks lit from the upper
// left. On a flat ellipse the gradient is squashed along with the shape's box.
std::string radial(std::string_view id, std::initializer_list<Stop> list) {
    return fmt("<radialGradient id='%.*s' cx='0.45' cy='0.4' r='0.65'>",
               static_cast<int>(id.size()), id.data()) +
           stops(list) + "</radialGradient>\n";
}

}  // namespace

// A "-hit" gradient keeps the offsets of its resting twin and changes only the colours, so a
// struck drum brightens without its highlight moving. shell_drum adds "-hit" to a name at run
// time, so a shell gradient needs both entries, and renaming one means renaming the other.
// "chrome-side" has the stops of "chrome" turned to run downward.
std::string paint_definitions() {
    return "<defs>\n" +
           across("shell", {{0, "#4a0a10"},
                            {0.3, "#a8202a"},
                            {0.48, "#e65a5a"},
                            {0.7, "#901822"},
                            {1, "#3a060a"}}) +
           across("shell-hit", {{0, "#80202a"},
                                {0.3, "#e04a50"},
                                {0.48, "#ffa0a0"},
                                {0.7, "#d03a44"},
                                {1, "#601018"}}) +
           across("chrome",
                  {{0, "#50545e"}, {0.35, "#e8ecf4"}, {0.55, "#a0a6b0"}, {1, "#40444c"}}) +
           across("chrome-hit",
                  {{0, "#8a90a0"}, {0.35, "#ffffff"}, {0.55, "#d8dce6"}, {1, "#70747e"}}) +
           downward("chrome-side",
                    {{0, "#50545e"}, {0.35, "#e8ecf4"}, {0.55, "#a0a6b0"}, {1, "#40444c"}}) +
           downward("chrome-side-hit",
                    {{0, "#8a90a0"}, {0.35, "#ffffff"}, {0.55, "#d8dce6"}, {1, "#70747e"}}) +
           radial("head", {{0, "#f6f2e6"}, {1, "#bdb49c"}}) +
           radial("flash", {{0, "#ffffff"}, {0.45, "#fff4c0"}, {1, "#ffbe40"}}) +
           radial("kick-head", {{0, "#34343e"}, {1, "#0e0e14"}}) +
           radial("kick-flash", {{0, "#ffffff"}, {0.4, "#ffe08a"}, {1, "#ff6a20"}}) +
           across("gold", {{0, "#6a4410"},
                           {0.3, "#c8962e"},
                           {0.5, "#f4d88a"},
                           {0.7, "#b8822a"},
                           {1, "#5a380c"}}) +
           across("gold-hit", {{0, "#c89a3a"},
                               {0.3, "#ffe490"},
                               {0.5, "#ffffff"},
                               {0.7, "#ffd870"},
                               {1, "#b8862e"}}) +
           across("copper", {{0, "#4a1e0a"},
                             {0.3, "#a8582a"},
                             {0.5, "#e0955e"},
                             {0.7, "#8a4220"},
                             {1, "#3a1808"}}) +
           across("copper-hit", {{0, "#a05028"},
                                 {0.3, "#f09a60"},
                                 {0.5, "#fff0e0"},
                                 {0.7, "#e08a50"},
                                 {1, "#904020"}}) +
           across("iron", {{0, "#202026"}, {0.45, "#80808c"}, {1, "#2a2a30"}}) +
           across("iron-hit", {{0, "#60606a"}, {0.45, "#f0f0ff"}, {1, "#70707a"}}) +
           radial("rubber", {{0, "#44444e"}, {1, "#16161c"}}) +
           radial("glow-cyan", {{0, "#e8ffff"}, {0.5, "#40e0ff"}, {1, "#006a8a"}}) +
           radial("glow-magenta", {{0, "#ffe8ff"}, {0.5, "#ff50d0"}, {1, "#8a0070"}}) +
           across("wood", {{0, "#8a5a28"}, {0.5, "#e0b070"}, {1, "#8a5a28"}}) +
           across("wood-hit", {{0, "#c08a48"}, {0.5, "#fff0c8"}, {1, "#c08a48"}}) +
           across("conga", {{0, "#3a1a08"}, {0.35, "#8a4a1c"}, {0.5, "#c8844a"}, {1, "#2a1206"}}) +
           across("conga-hit",
                  {{0, "#6a3414"}, {0.35, "#c8783a"}, {0.5, "#ffc890"}, {1, "#5a2a10"}}) +
           across("navy", {{0, "#0a1430"}, {0.35, "#24448a"}, {0.5, "#5a7ec8"}, {1, "#081028"}}) +
           across("navy-hit",
                  {{0, "#203a70"}, {0.35, "#4a78d0"}, {0.5, "#b0d0ff"}, {1, "#1a3060"}}) +
           across("bronze", {{0, "#5a3010"}, {0.3, "#b07a2a"}, {0.5, "#e8c070"}, {1, "#4a2a0c"}}) +
           across("bronze-hit",
                  {{0, "#b08030"}, {0.3, "#ffd880"}, {0.5, "#ffffff"}, {1, "#a07028"}}) +
           radial("maraca", {{0, "#ffe070"}, {0.6, "#e06a20"}, {1, "#8a2a10"}}) +
           radial("glow-amber", {{0, "#ffffe0"}, {0.5, "#ffc040"}, {1, "#c06010"}}) +
           downward("cloth", {{0, "#1a1020"}, {1, "#2e1a30"}}) +
           downward("backdrop", {{0, "#05071a"}, {0.6, "#1a0c34"}, {1, "#2c1240"}}) +
           downward("floor", {{0, "#2a160a"}, {1, "#6a4022"}}) +
           radial("rug", {{0, "#6a1826"}, {1, "#2a0810"}}) +
           downward("beam", {{0, "#fff6d0"}, {1, "#fff6d0"}}) + "</defs>\n";
}

// These helpers return bare attributes, so callers may put "rx='2.5' " before or " opacity='0.07'"
// after them. The paint goes in unescaped between single quotes and must not contain one.
std::string fill(const std::string& paint) {
    return "fill='" + paint + "' stroke='none'";
}

// The explicit fill='none' matters, since SVG fills shapes black by default and an open curve
// would become a blot. Round caps lengthen a line by half its width at each end.
std::string stroke(const std::string& paint, double width) {
    return fmt("fill='none' stroke='%s' stroke-width='%.2f' stroke-linecap='round'", paint.c_str(),
               width);
}

// Needed for shapes with both paints: joining fill() and stroke() would give the same attribute
// twice, which XML does not allow.
std::string fill_stroke(const std::string& paint, const std::string& line, double width) {
    return fmt("fill='%s' stroke='%s' stroke-width='%.2f'", paint.c_str(), line.c_str(), width);
}

}  // namespace band
