#include "kit/session.h"

#include <algorithm>
#include <utility>

#include "driver/base/state.h"
#include "driver/driver.h"
#include "pads/layout.h"
#include "pads/pads.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "player/decode.h"
#include "player/play.h"
#include "sound/ultramid.h"

namespace kit {
namespace {

constexpr std::uint8_t kFirstChannelStatus = 0x80;
constexpr std::uint8_t kFirstSystemStatus = 0xF0;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;

long long microseconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// A channel message whole: its status and as many data bytes as the status takes, each below
// 80h (a port may pass on anything a sender wrote).
bool is_channel_message(const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t status = bytes[0];
    return status >= kFirstChannelStatus && status < kFirstSystemStatus &&
           bytes.size() == 1u + status_data_bytes[status >> 4] &&
           std::all_of(bytes.begin() + 1, bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// True when the message swaps a pad that the band has.
bool changes_a_pad(const std::vector<std::uint8_t>& bytes) {
    const int kind = bytes[0] & 0xF0;
    if ((kind != kNoteOn && kind != kNoteOff) || (bytes[0] & 0x0F) != DRUM_CHANNEL) return false;
    if (!pad_is_drum_note(bytes[1])) return false;
    Picture* a = nullptr;
    Picture* b = nullptr;
    pad_pictures(bytes[1], &a, &b);
    return a != nullptr;
}

}  // namespace

Session::Session(FrameHookSetter frames, MessageSource& input, SessionRecording* recording,
                 std::FILE* trace)
    : frames_(std::move(frames)), input_(input), recording_(recording), trace_(trace) {
    frames_([this](Clock::time_point shown) { frame_shown(shown); });
}

Session::~Session() {
    frames_({});
}

void Session::run(const char* band) {
    program_start();
    read_layout(band);
    song_ = midilib_new(show_error);
    fill_callbacks(song_);
    // A break while the band loads ends the session there, as it ends padstage: the stage of a
    // half-read layout is never shown.
    if (break_requested == 0) {
        // The band is shown with or without a driver: a silent kit still shows every hit.
        um_open(song_);
        show_stage();
        while (break_requested == 0 && !pc::dos_key_waiting()) {
            pc::halt();
            for (const Arrival& message : input_.take()) play(message);
            if (recording_ != nullptr) recording_->keep(Clock::now());
        }
        um_close();
    }
    program_end(&song_);
}

void Session::play(const Arrival& message) {
    const std::vector<std::uint8_t>& bytes = message.bytes;
    if (trace_ != nullptr) {
        std::fprintf(trace_, "%lld in", microseconds(message.time));
        for (std::uint8_t b : bytes) std::fprintf(trace_, " %02X", b);
        std::fputc('\n', trace_);
    }
    if (!is_channel_message(bytes)) return;
    ++messages_;
    if (recording_ != nullptr) recording_->add(message);
    const bool pad = changes_a_pad(bytes);
    route_message(song_, bytes[0], bytes.size() > 1 ? bytes[1] : 0,
                  bytes.size() > 2 ? bytes[2] : 0);
    to_synth_.add(Clock::now() - message.time);
    if (pad) on_screen_soon_.push_back(message.time);
}

void Session::frame_shown(Clock::time_point shown) {
    if (on_screen_soon_.empty()) return;
    for (Clock::time_point arrived : on_screen_soon_) to_frame_.add(shown - arrived);
    on_screen_soon_.clear();
    if (trace_ != nullptr) std::fprintf(trace_, "%lld frame\n", microseconds(shown));
}

std::string Session::report() const {
    return std::to_string(messages_) + " messages; input to frame (" +
           std::to_string(to_frame_.count()) + " pad changes): " + to_frame_.summary() +
           "; input to synthesizer: " + to_synth_.summary() +
           ", then the synthesizer's audio buffers";
}

}  // namespace kit
