/*
 * Shows the machine's frame buffer in an SDL window and turns that window's events into terminal
 * bytes or breaks. open() builds window, renderer and texture in that order and hands them to
 * screen_ only when all three exist; a failure sets no_display_, and later calls return at once.
 * service() does its work when a frame is due: it empties SDL's event queue into the caller's key
 * queue, then presents, so a redraw that an event asks for happens in the same frame. video_ready_
 * outlives close(), so reopening skips the SDL start.
 */
#include "pc/host/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/core/machine.h"
#include "pc/host/signals.h"
#include "pc/video.h"

namespace pc::host {
namespace {

// The VGA's refresh, to the nanosecond below: 14.268 ms, 70.086 Hz.
constexpr auto kFramePeriod =
    std::chrono::nanoseconds(kVgaDotsPerFrame * 1'000'000'000 / kVgaDotClockHz);
// Integer division drops the remainder, so any period from 14,268,000 to 14,268,999 ns passes.
static_assert(kFramePeriod.count() / 1000 == 14'268);
constexpr int kAspectWidth = 320;
constexpr int kAspectHeight = 240;
// Bounds the opening size only, at 1280 x 960; present() works out its own scale, which may be
// larger in an enlarged window.
constexpr int kLargestDefaultScale = 4;

struct SdlDelete {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// The bytes a terminal sends for keys that type no text.
std::string_view key_sequence(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "\r";
        case SDLK_ESCAPE:
            return "\x1b";
        // Backspace sends 7Fh; 08h comes from Ctrl+H through control_code().
        case SDLK_BACKSPACE:
            return "\x7f";
        case SDLK_TAB:
            return "\t";
        case SDLK_UP:
            return "\x1b[A";
        case SDLK_DOWN:
            return "\x1b[B";
        case SDLK_RIGHT:
            return "\x1b[C";
        case SDLK_LEFT:
            return "\x1b[D";
        case SDLK_HOME:
            return "\x1b[H";
        case SDLK_END:
            return "\x1b[F";
        case SDLK_INSERT:
            return "\x1b[2~";
        case SDLK_DELETE:
            return "\x1b[3~";
        case SDLK_PAGEUP:
            return "\x1b[5~";
        case SDLK_PAGEDOWN:
            return "\x1b[6~";
        case SDLK_F1:
            return "\x1bOP";
        case SDLK_F2:
            return "\x1bOQ";
        case SDLK_F3:
            return "\x1bOR";
        case SDLK_F4:
            return "\x1bOS";
        case SDLK_F5:
            // The numbers skip 16 and 22, as xterm's do, so they can't be computed from the key.
            return "\x1b[15~";
        case SDLK_F6:
            return "\x1b[17~";
        case SDLK_F7:
            return "\x1b[18~";
        case SDLK_F8:
            return "\x1b[19~";
        case SDLK_F9:
            return "\x1b[20~";
        case SDLK_F10:
            return "\x1b[21~";
        case SDLK_F11:
            return "\x1b[23~";
        case SDLK_F12:
            return "\x1b[24~";
        default:
            // Printable keys end here: their characters arrive as SDL_TEXTINPUT, and sending them
            // here too would type them twice.
            return {};
    }
}

// The display systems this session offers; SDL would otherwise settle for an invisible one.
std::string display_drivers() {
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    if (const char* chosen = named("SDL_VIDEODRIVER")) return chosen;
    std::string drivers;
    // With both variables set the list is "wayland,x11", which SDL tries in order; with neither it
    // stays empty and open() gives up before starting SDL.
    if (named("WAYLAND_DISPLAY") != nullptr) drivers = "wayland,";
    if (named("DISPLAY") != nullptr) drivers += "x11";
    return drivers;
}

// The control code a terminal sends for Ctrl and this key, or -1 for none.
int control_code(SDL_Keycode key) {
    // SDL's letter keycodes are lowercase ASCII, so Ctrl+A gives 1 and Ctrl+Z 26. Ctrl+C would
    // give 3, but take_key() makes it a break first.
    if (key >= SDLK_a && key <= SDLK_z) return key - SDLK_a + 1;
    switch (key) {
        case SDLK_SPACE:
        case SDLK_2:
            // Zero is a real code here, which is why "none" is -1 and the caller tests for >= 0.
            return 0x00;
        case SDLK_LEFTBRACKET:
            return 0x1b;
        case SDLK_BACKSLASH:
            return 0x1c;
        case SDLK_RIGHTBRACKET:
            return 0x1d;
        default:
            return -1;
    }
}

// With Num Lock off the keypad's digits are the cursor keys printed beside them.
SDL_Keycode keypad_as_cursor_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_KP_8:
            return SDLK_UP;
        case SDLK_KP_2:
            return SDLK_DOWN;
        case SDLK_KP_4:
            return SDLK_LEFT;
        case SDLK_KP_6:
            return SDLK_RIGHT;
        case SDLK_KP_7:
            return SDLK_HOME;
        case SDLK_KP_1:
            return SDLK_END;
        case SDLK_KP_9:
            return SDLK_PAGEUP;
        case SDLK_KP_3:
            return SDLK_PAGEDOWN;
        case SDLK_KP_0:
            return SDLK_INSERT;
        case SDLK_KP_PERIOD:
            return SDLK_DELETE;
        default:
            return key;
    }
}

// Whether the renderer is a GL whose driver rasterizes on the processor.
bool is_software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // The prefix also takes in "opengles2". SDL's own software renderer gives false, so
    // make_renderer() keeps it if SDL picked it first.
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        !std::string_view(info.name).starts_with("opengl"))
        return false;
    // The renderer's context is current once it has been created.
    constexpr unsigned kGlRenderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
    if (text == nullptr) return false;
    const std::string_view gl = reinterpret_cast<const char*>(text);
    // The driver's text carries more than the name, such as its LLVM version, so the names are
    // searched for anywhere in it.
    for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (gl.find(software) != std::string_view::npos) return true;
    return false;
}

// A renderer for the window. Where drawing happens on the processor anyway, SDL's software
// renderer draws straight into the window's own buffer (the video system is told not to put a
// GL behind that buffer): presenting through a software GL costs several times as much.
std::unique_ptr<SDL_Renderer, SdlDelete> make_renderer(SDL_Window* window) {
    std::unique_ptr<SDL_Renderer, SdlDelete> renderer(SDL_CreateRenderer(window, -1, 0));
    if (renderer != nullptr && !is_software_gl(renderer.get())) return renderer;
    renderer.reset();  // a window takes one renderer at a time
    renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    if (renderer != nullptr) return renderer;
    // Some display systems give a window no buffer of its own.
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // This time a software GL is accepted too, since drawing into the window's buffer has failed.
    // If the last attempt fails as well, the null result makes open() run without a window.
    renderer.reset(SDL_CreateRenderer(window, -1, 0));
    if (renderer == nullptr) renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    return renderer;
}

void push_bytes(std::string_view bytes, std::deque<int>& keys) {
    // Through unsigned char, UTF-8 bytes above 7Fh are queued as 128 to 255 even where char is
    // signed: C3h becomes 195, not -61.
    for (char c : bytes) keys.push_back(static_cast<unsigned char>(c));
}

}  // namespace

// The order of the first three members matters: they are destroyed in reverse, texture, renderer,
// window, so that each goes before the one it was created from.
struct Window::Screen {
    std::unique_ptr<SDL_Window, SdlDelete> window;
    std::unique_ptr<SDL_Renderer, SdlDelete> renderer;
    std::unique_ptr<SDL_Texture, SdlDelete> texture;
    // The picture last drawn, frame buffer first and DAC registers after it; present() compares
    // against both.
    std::array<std::uint8_t, kScreenBytes + kDacBytes> shown{};
    // True at first, because a blank frame could equal the zeroed copy above and would never be
    // drawn.
    bool must_draw = true;
    Clock::time_point next_frame = Clock::now();

    void take_event(const SDL_Event& event, std::deque<int>& keys);
    void take_key(const SDL_KeyboardEvent& key, std::deque<int>& keys);
    void toggle_full_screen();
    void present();
};

void Window::Screen::take_event(const SDL_Event& event, std::deque<int>& keys) {
    switch (event.type) {
        case SDL_QUIT:
            // Nothing is destroyed here; the window stays until close() is called.
            note_break();
            break;
        case SDL_TEXTINPUT:
            push_bytes(event.text.text, keys);
            break;
        case SDL_KEYDOWN:
            take_key(event.key, keys);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) note_break();
            // A resize or an uncovered window needs drawing although the frame buffer is
            // unchanged, so every window event forces it.
            must_draw = true;
            break;
        default:
            break;
    }
}

// The tests run from special to general and each returns, so a key is handled once. Moving the
// Ctrl+C test below the general Ctrl case, for instance, would queue 03h instead of noting a
// break.
void Window::Screen::take_key(const SDL_KeyboardEvent& key, std::deque<int>& keys) {
    SDL_Keycode code = key.keysym.sym;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if ((key.keysym.mod & KMOD_ALT) != 0 && code == SDLK_RETURN) {
        // A held key repeats, which would flip the mode back and forth; repeats are still
        // swallowed so that no Enter reaches the program.
        if (key.repeat == 0) toggle_full_screen();
        return;
    }
    if (ctrl && (code == SDLK_c || code == SDLK_PAUSE)) {
        note_break();
        return;
    }
    if (ctrl) {
        // Ctrl with a key that has no control code queues nothing: Ctrl+Up is dropped, not sent as
        // a plain Up.
        if (const int control = control_code(code); control >= 0) keys.push_back(control);
        return;
    }
    // Left Alt is the terminal's meta key: an escape before the character it types.
    if ((key.keysym.mod & KMOD_LALT) != 0 && code >= SDLK_SPACE && code <= SDLK_z) {
        // The character follows in its own SDL_TEXTINPUT event, so Alt+X becomes 1Bh, 78h. Cursor
        // and function keys lie outside the range tested and send their usual sequence.
        keys.push_back(0x1b);
        return;
    }
    // key_sequence() sees no modifiers and would send a plain tab.
    if (code == SDLK_TAB && (key.keysym.mod & KMOD_SHIFT) != 0) {
        push_bytes("\x1b[Z", keys);
        return;
    }
    if ((key.keysym.mod & KMOD_NUM) == 0) code = keypad_as_cursor_key(code);
    push_bytes(key_sequence(code), keys);
}

void Window::Screen::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    must_draw = true;
}

void Window::Screen::present() {
    const std::uint8_t* frame = video_window();
    const auto* dac = reinterpret_cast<const std::uint8_t*>(dac_registers());
    // The DAC must be compared too: a palette fade changes the picture without touching the frame
    // buffer.
    if (!must_draw && std::memcmp(shown.data(), frame, kScreenBytes) == 0 &&
        std::memcmp(shown.data() + kScreenBytes, dac, kDacBytes) == 0)
        return;
    must_draw = false;
    std::memcpy(shown.data(), frame, kScreenBytes);
    std::memcpy(shown.data() + kScreenBytes, dac, kDacBytes);

    std::array<std::uint32_t, 256> colour{};
    // Converting the palette once leaves one table lookup for each pixel. The layout is the
    // texture's ARGB8888, so full red is FFFF0000h.
    for (std::size_t i = 0; i < colour.size(); ++i) {
        const DacColor c = dac_registers()[i];
        colour[i] = 0xFF000000u | std::uint32_t{dac_to_8bit(c.red)} << 16 |
                    std::uint32_t{dac_to_8bit(c.green)} << 8 | dac_to_8bit(c.blue);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture.get(), nullptr, &pixels, &pitch) != 0) {
        must_draw = true;  // the screen is not shown yet: try again next frame
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        // pitch is in bytes and may exceed 320 x 4, so the row's address is worked out in bytes
        // before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                     std::ptrdiff_t{y} * pitch);
        const std::uint8_t* source = frame + std::ptrdiff_t{y} * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = colour[source[x]];
    }
    SDL_UnlockTexture(texture.get());

    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer.get(), &width, &height);
    // In a 1920 x 1080 output the scale is min(6, 4) = 4, and the 1280 x 960 area starts at (320,
    // 60). An output below 320 x 240 keeps scale 1, and the negative offsets crop the edges
    // evenly.
    const int scale = std::max(1, std::min(width / kAspectWidth, height / kAspectHeight));
    const SDL_Rect area{(width - kAspectWidth * scale) / 2, (height - kAspectHeight * scale) / 2,
                        kAspectWidth * scale, kAspectHeight * scale};
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    // SDL doesn't keep the back buffer's contents after a present, so the black borders are drawn
    // anew each time.
    SDL_RenderClear(renderer.get());
    SDL_RenderCopy(renderer.get(), texture.get(), nullptr, &area);
    SDL_RenderPresent(renderer.get());
}

Window::Window() = default;

// Defaulted here and not in the header, because unique_ptr can destroy a Screen only where the
// type is complete.
Window::~Window() = default;

void Window::open() {
    if (screen_ != nullptr || no_display_) return;
    if (!video_ready_) {
        // The machine handles SIGINT and SIGTERM itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // make_renderer() relies on this hint. It is set only with the video start, so once
        // make_renderer() resets it, it stays reset for later openings.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const std::string drivers = display_drivers();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        if (drivers.empty() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "%s: no display (%s); running without a window\n",
                         front_end().name.c_str(),
                         drivers.empty() ? "DISPLAY is not set" : SDL_GetError());
            no_display_ = true;
            return;
        }
        // Never shut down again: that unloads the display libraries, whose own caches would
        // then show as leaks. The connection closes when the process ends.
        video_ready_ = true;
    }
    // These bounds stand in when the query below fails and give scale 4. A usable area of 1366 x
    // 768 gives min(4, 3) = 3, a 960 x 720 window.
    SDL_Rect bounds{0, 0, kAspectWidth * kLargestDefaultScale,
                    kAspectHeight * kLargestDefaultScale};
    SDL_GetDisplayUsableBounds(0, &bounds);
    const int scale = std::clamp(std::min(bounds.w / kAspectWidth, bounds.h / kAspectHeight), 1,
                                 kLargestDefaultScale);
    auto screen = std::make_unique<Screen>();
    screen->window.reset(SDL_CreateWindow(front_end().title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kAspectWidth * scale,
                                          kAspectHeight * scale, SDL_WINDOW_RESIZABLE));
    if (screen->window != nullptr) screen->renderer = make_renderer(screen->window.get());
    if (screen->renderer != nullptr)
        screen->texture.reset(SDL_CreateTexture(screen->renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                                SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                                kScreenHeight));
    // A failed step skips those after it, so this one test covers all three; the local Screen
    // frees whatever was made.
    if (screen->texture == nullptr) {
        std::fprintf(stderr, "%s: no window (%s); running without one\n", front_end().name.c_str(),
                     SDL_GetError());
        no_display_ = true;
        return;
    }
    SDL_SetWindowMinimumSize(screen->window.get(), kAspectWidth, kAspectHeight);
    // Typed characters reach take_event() only while text input is on.
    SDL_StartTextInput();
    screen_ = std::move(screen);
}

void Window::close() {
    screen_.reset();
}

bool Window::is_open() const {
    return screen_ != nullptr;
}

Window::Clock::time_point Window::next_frame() const {
    // The far future while closed, so that a wait for the earliest of several times ignores the
    // window.
    return screen_ != nullptr ? screen_->next_frame : Clock::time_point::max();
}

void Window::service(std::deque<int>& keys) {
    if (screen_ == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now < screen_->next_frame) return;
    // Counting from the due time keeps the average rate. With a frame due at 0 ms, a call at 5 ms
    // sets the next to 14.268; a call at 30 ms finds that already past and sets 44.268, so missed
    // frames are dropped, not made up in a burst.
    screen_->next_frame += kFramePeriod;
    if (screen_->next_frame <= now) screen_->next_frame = now + kFramePeriod;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) screen_->take_event(event, keys);
    screen_->present();
    if (frame_hook_) frame_hook_(Clock::now());
}

}  // namespace pc::host
