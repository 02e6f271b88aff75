/*
 * Replaces the ALSA library's error handler, for the whole process, with one that does nothing.
 */
#include "pc/mididrv/live/quiet.h"

#include <alsa/asoundlib.h>

namespace pc::mididrv {
namespace {

void drop_report(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_alsa() {
    snd_lib_error_set_handler(drop_report);
}

}  // namespace pc::mididrv
