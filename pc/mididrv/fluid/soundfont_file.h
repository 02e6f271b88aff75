// A soundfont checked before FluidSynth sees it: a pipe or a device would block its reader or
// never end, and a file of another kind would only reach the library's own complaints.
#pragma once

#include <stdexcept>
#include <string>

namespace pc::mididrv {

// A regular file that begins as a SoundFont 2 or DLS file does, held open for as long as
// FluidSynth may read it (it loads samples when they are first played): the library reads this
// very file through its descriptor's name, whatever becomes of the name given.
class SoundfontFile {
  public:
    // Throws std::runtime_error saying why the file is not taken, in words that follow
    // "the soundfont NAME": "cannot be read: " and the system's reason, "is a folder", "is not
    // a regular file", "is not a soundfont".
    explicit SoundfontFile(const std::string& name);
    ~SoundfontFile();
    SoundfontFile(const SoundfontFile&) = delete;
    SoundfontFile& operator=(const SoundfontFile&) = delete;

    // The name FluidSynth opens.
    [[nodiscard]] const std::string& library_name() const { return library_name_; }

  private:
    int fd_ = -1;
    std::string library_name_;
};

}  // namespace pc::mididrv
