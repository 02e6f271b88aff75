/*
 * Drives a window from outside its program: searches and key presses each run xdotool as a child
 * process to its end, while the close request goes straight through Xlib. A caller first gets a
 * window id from find_window and passes it to the other two. Only the display name is kept between
 * calls, so each call connects afresh.
 */
#include "tests/support/window_user.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/support/child_process.h"

namespace {

constexpr const char* kTyper = "/usr/bin/xdotool";

// Runs xdotool on the display to its end; `out` takes what it printed.
Ending run_typer(const std::string& display, const std::vector<std::string>& args,
                 std::string* out = nullptr) {
    ChildProcess::Options options;
    options.input_file = "/dev/null";
    options.environment = {{"DISPLAY", display}};
    std::vector<std::string> argv{kTyper};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess typer(argv, options);
    const Ending ending = typer.finish();
    if (out != nullptr) *out = typer.out();
    return ending;
}

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

std::string WindowUser::missing_tool() {
    return std::filesystem::exists(kTyper) ? "" : kTyper;
}

// Sleeps a tenth of a second after each of up to 300 failed searches, so giving up takes at least
// 30 seconds.
unsigned long WindowUser::find_window(const std::string& title) const {
    for (int attempt = 0; attempt < 300; ++attempt) {
        std::string found;
        // xdotool takes a regular expression; the anchors keep a longer title containing this one
        // from matching.
        run_typer(display_, {"search", "--name", "^" + title + "$"}, &found);
        // stoul stops at the first line's end, so the first of several matches is used.
        if (!found.empty()) return std::stoul(found);
        usleep(100'000);
    }
    return 0;
}

bool WindowUser::type(unsigned long window, const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"key", "--window", std::to_string(window)};
    args.insert(args.end(), keys.begin(), keys.end());
    const Ending ending = run_typer(display_, args);
    return !ending.signalled && ending.code == 0;
}

bool WindowUser::ask_to_close(unsigned long window) const {
    // The deleter is not called for a null pointer, so a failed connection needs no closing.
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(display_.c_str()));
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // Format 32 means the data is read as the longs in `data.l`.
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Closing the display sends the event on its way.
    return XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
}
