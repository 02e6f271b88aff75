// DOS services: keyboard, Ctrl-Break, console output, files and exit.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/console.h"
#include "pc/core/state.h"
#include "pc/files.h"
#include "pc/keyboard.h"
#include "pc/process.h"

namespace pc {

bool dos_key_waiting() {
    core::enter_service(true);
    return core::state().backend->key_waiting();
}

int dos_read_key() {
    core::enter_service(true);
    return core::state().backend->read_key();
}

void dos_set_break_checking(bool every_call) {
    core::state().break_checking_every_call = every_call;
}

void dos_set_break_handler(BreakHandler handler) { core::state().break_handler = handler; }

void dos_write(int handle, const char* text, std::size_t length) {
    core::enter_service(true);
    core::state().backend->console_write(handle, text, length);
}

std::FILE* dos_open(const char* path, const char* mode) {
    core::enter_service(false);
    std::FILE* f = std::fopen(path, mode);
    if (f == nullptr) return nullptr;
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

const char* dos_error_text() { return std::strerror(errno); }

void dos_exit(int status) {
    std::fflush(nullptr);
    core::State& s = core::state();
    if (s.backend == nullptr) std::exit(status);
    s.backend->shutdown();
    s.backend->terminate(status);
    std::abort();  // terminate() does not return
}

}  // namespace pc
