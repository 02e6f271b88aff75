/*
 * Installs a MIDI driver in the emulated PC and carries out the far calls made to it. Installing
 * writes a signed image into the segment that belongs to the vector, registers a native routine at
 * the entry address, points the vector there and fills a slot of g_drivers. A far call reaches the
 * entry_point of its slot, which hands the registers to Driver::call; the hook sees the call
 * first, then act drives the output. The destructor empties the slot, restores the vector and
 * wipes the image.
 */
#include "pc/mididrv/resident.h"

#include <array>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>

#include "pc/core/machine.h"
#include "pc/interrupts.h"
#include "pc/mididrv/track_use.h"
#include "pc/resident.h"

namespace pc::mididrv {
namespace {

constexpr std::size_t kVectorCount = kLastVector - kFirstVector + 1;

// Each vector's driver lives in a segment of its own, laid out like a resident program: a near
// jump at 100h over the signature to the entry point.
constexpr std::uint16_t kFirstSegment = 0x0800;
// Segments count 16-byte paragraphs, so each driver has 4 KiB: vector 78h gets segment 0800h and
// 7Ah gets 0A00h.
constexpr std::uint16_t kSegmentStep = 0x0100;
constexpr std::uint16_t kJumpOffset = 0x100;
constexpr std::uint16_t kEntryOffset = 0x110;
constexpr std::uint8_t kNearJump = 0xE9;
constexpr std::uint8_t kFarReturn = 0xCB;

// Indexed by vector minus kFirstVector, null where no driver is installed. The pointers do not
// own; they stay valid when a Resident is moved, because the Driver itself stays where it is on
// the heap.
std::array<Driver*, kVectorCount> g_drivers{};

}  // namespace

class Driver {
  public:
    Driver(std::unique_ptr<Output> output, OutputOpener open, Settings settings)
        : output_(std::move(output)), open_(std::move(open)), settings_(std::move(settings)) {}

    // Once this has returned, output_ is set and the opener is not asked again, even if it gave
    // null and a SilentOutput took its place.
    Output& output() {
        if (output_ == nullptr) {
            if (open_) output_ = open_();
            if (output_ == nullptr) output_ = std::make_unique<SilentOutput>();
        }
        return *output_;
    }

    // The clock is read once, after the output is open, so the hook and the output get the same
    // time.
    void call(Registers& regs) {
        Output& out = output();
        Call call;
        call.time = settings_.clock ? settings_.clock() : 0;
        call.function = regs.ax;
        if (call.function == kByte) call.byte = static_cast<std::uint8_t>(regs.cx);
        if (call.function == kTrack) {
            call.data = regs.es_di;
            // BX is widened before the shift to keep its bits: BX = 1 and DX = 2 give 10002h, or
            // 65538 bytes.
            call.length = (std::uint32_t{regs.bx} << 16) | regs.dx;
        }
        if (hook_) hook_(call);
        act(call, out);
    }

    void act(const Call& call, Output& out) {
        switch (call.function) {
            case kByte:
                out.byte(call.time, call.byte);
                break;
            case kHello:
                // The sounds gathered here by the kTrack calls that follow are handed over at
                // kTracksDone; kReset leaves them alone.
                use_ = {};
                out.restart();
                break;
            case kReset:
                out.restart();
                break;
            case kTrack:
                if (call.data != nullptr)
                    note_track_use({static_cast<const std::uint8_t*>(call.data), call.length},
                                   use_);
                break;
            case kTracksDone:
                out.prepare(use_);
                break;
            case kGoodbye:
                out.silence(call.time);
                out.restart();
                break;
            default:
                break;
        }
    }

    std::unique_ptr<Output> output_;
    OutputOpener open_;
    Settings settings_;
    CallHook hook_;
    SongUse use_;
    FarPtr entry_;
    FarPtr previous_;
};

namespace {

// A NativeRoutine carries no context, so each slot has its own instance with the index built in.
// An empty slot leaves the registers untouched.
template <std::size_t I>
void entry_point(Registers& regs) {
    if (g_drivers[I] != nullptr) g_drivers[I]->call(regs);
}

template <std::size_t... I>
constexpr std::array<NativeRoutine, kVectorCount> make_entry_points(std::index_sequence<I...>) {
    return {entry_point<I>...};
}
constexpr auto kEntryPoints = make_entry_points(std::make_index_sequence<kVectorCount>{});

void write_image(std::uint16_t segment) {
    std::uint8_t* image = at({segment, kJumpOffset});
    // A near jump counts from the instruction after it, at 103h, so the distance is 110h - 103h =
    // 0Dh, stored low byte first.
    const std::uint16_t jump = kEntryOffset - (kJumpOffset + 3);
    image[0] = kNearJump;
    image[1] = jump & 0xFF;
    image[2] = jump >> 8;
    std::memcpy(image + (kSignatureOffset - kJumpOffset), kMidiDriverSignature.data(),
                kMidiDriverSignature.size());
    *at({segment, kEntryOffset}) = kFarReturn;
}

void wipe_image(std::uint16_t segment) {
    std::memset(at({segment, kJumpOffset}), 0, kEntryOffset + 1 - kJumpOffset);
}

}  // namespace

Resident::Resident(std::unique_ptr<Output> output, Settings settings) {
    install(std::make_unique<Driver>(std::move(output), OutputOpener{}, std::move(settings)));
}

Resident::Resident(OutputOpener open, Settings settings) {
    install(std::make_unique<Driver>(nullptr, std::move(open), std::move(settings)));
}

// Both checks come before anything is changed, so a throw leaves memory, vectors and slots as they
// were.
void Resident::install(std::unique_ptr<Driver> driver) {
    const std::uint8_t vector = driver->settings_.vector;
    if (vector < kFirstVector || vector > kLastVector)
        throw std::invalid_argument("the MIDI driver's vector must be 78h to 7Fh");
    const std::size_t index = vector - kFirstVector;
    if (g_drivers[index] != nullptr)
        throw std::invalid_argument("a MIDI driver is already on that vector");
    const auto segment = static_cast<std::uint16_t>(kFirstSegment + index * kSegmentStep);
    driver_ = std::move(driver);
    driver_->entry_ = {segment, kEntryOffset};
    // Must be read before set_vector below, or the destructor would restore the driver's own
    // entry.
    driver_->previous_ = get_vector(driver_->settings_.vector);
    write_image(segment);
    install_native_at(driver_->entry_, kEntryPoints[index]);
    set_vector(driver_->settings_.vector, driver_->entry_);
    g_drivers[index] = driver_.get();
}

Resident::~Resident() {
    if (!driver_) return;
    const std::uint8_t vector = driver_->settings_.vector;
    g_drivers[vector - kFirstVector] = nullptr;
    set_vector(vector, driver_->previous_);
    wipe_image(driver_->entry_.segment);
}

Resident::Resident(Resident&&) noexcept = default;

Resident& Resident::operator=(Resident&& other) noexcept {
    if (this != &other) {
        // Takes the old driver away, so that it is uninstalled when this block ends; a plain
        // pointer assignment would destroy it with its vector and slot still in place.
        Resident gone(std::move(*this));
        driver_ = std::move(other.driver_);
    }
    return *this;
}

void Resident::set_call_hook(CallHook hook) {
    driver_->hook_ = std::move(hook);
}

Output& Resident::output() {
    return driver_->output();
}

FarPtr Resident::entry() const {
    return driver_->entry_;
}

}  // namespace pc::mididrv
