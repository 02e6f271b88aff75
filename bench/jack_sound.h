// A JACK server of its own (the dummy backend: no sound card, real periods) and a synthesizer
// that plays into it, for measuring live sound through an audio server.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "pc/mididrv/fluid.h"

namespace jack_sound {

inline constexpr int kSampleRate = 44100;
// The live synthesizer's own period.
inline constexpr int kPeriodFrames = 192;

// `jackd -d dummy` under a name of its own, started here and stopped with this object.
class Server {
  public:
    // Throws std::runtime_error when the server does not come up within a few seconds.
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    std::string name_;
    pid_t pid_ = -1;
};

// The driver's FluidSynth output, its sound rendered period by period in the server's process
// callback as FluidSynth's own JACK driver does.
class SynthClient final : public pc::mididrv::MessageOutput {
  public:
    // Throws std::runtime_error when the soundfont or the server cannot be opened.
    SynthClient(const std::string& soundfont, const Server& server);
    ~SynthClient() override;
    void prepare(const pc::mididrv::SongUse& use) override { synth_.prepare(use); }
    void silence(pc::mididrv::Time) override { synth_.silence(); }

  protected:
    void message(pc::mididrv::Time, pc::mididrv::Message bytes) override { synth_.apply(bytes); }

  private:
    static int process(jack_nframes_t frames, void* self);

    pc::mididrv::FluidSynth synth_;
    jack_client_t* client_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    std::vector<float> interleaved_;
};

}  // namespace jack_sound
