/*
 * Redirects the library's reports into one string, guarded by a mutex because reports may come
 * from different threads. A newer error replaces an older one until it is taken.
 */
#include "pc/mididrv/fluid/library_log.h"

#include <fluidsynth.h>
#include <glib.h>

#include <initializer_list>
#include <mutex>
#include <utility>

namespace pc::mididrv {
namespace {

std::mutex g_log_mutex;
std::string g_last_error;

void keep_error(int, const char* message, void*) {
    std::lock_guard lock(g_log_mutex);
    g_last_error = message;
}

void drop_glib_line(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void quiet_fluid_logging() {
    static std::once_flag once;
    // The handlers are process-wide, so one installation serves every synthesizer.
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_PANIC, keep_error, nullptr);
        fluid_set_log_function(FLUID_ERR, keep_error, nullptr);
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        g_log_set_default_handler(drop_glib_line, nullptr);
    });
}

std::string take_fluid_error() {
    std::lock_guard lock(g_log_mutex);
    // Taking empties the store, so a reason is not handed out twice.
    return std::exchange(g_last_error, {});
}

}  // namespace pc::mididrv
