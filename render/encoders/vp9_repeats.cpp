#include "render/encoders/vp9_repeats.h"

#include <bit>
#include <span>

#include "render/encoders/bits.h"

namespace render {
namespace {

constexpr std::uint32_t kFrameMarker = 2;
constexpr std::uint8_t kAllSlots = 0xff;  // a key frame's

// A packet of several frames (a superframe) ends with its index, whose last byte says so.
bool is_superframe(const AVPacket& packet) {
    return packet.size > 0 && (packet.data[packet.size - 1] & 0xe0) == 0xc0;
}

}  // namespace

// Reads the frame's uncompressed header as far as its refresh_frame_flags.
bool Vp9Repeats::take(AVPacket& packet) {
    slots_ = 0;
    if (is_superframe(packet)) return true;
    BitReader b({packet.data, static_cast<std::size_t>(packet.size)});
    if (b.bits(2) != kFrameMarker) return true;
    const std::uint32_t low = b.bits(1);
    profile_ = b.bits(1) << 1 | low;
    if (profile_ == 3) b.bits(1);  // reserved_zero
    if (b.bits(1) != 0) {          // show_existing_frame
        slots_ = static_cast<std::uint8_t>(1u << b.bits(3));
        return true;
    }
    const bool key = b.bits(1) == 0;
    const bool shown = b.bits(1) != 0;
    const bool error_resilient = b.bits(1) != 0;
    if (!shown) return true;
    if (key) {
        slots_ = kAllSlots;
        return true;
    }
    if (!error_resilient) b.bits(2);  // reset_frame_context
    const auto refreshed = static_cast<std::uint8_t>(b.bits(8));
    if (b.ok()) slots_ = refreshed;
    return true;
}

av::Packet Vp9Repeats::again() {
    if (slots_ == 0 || profile_ == 3) return nullptr;
    av::Packet p(av_packet_alloc());
    if (!p || av_new_packet(p.get(), 1) < 0) return nullptr;
    const auto slot = static_cast<std::uint32_t>(std::countr_zero(slots_));
    // frame_marker, profile_low_bit, profile_high_bit, show_existing_frame, the slot.
    p->data[0] = static_cast<std::uint8_t>(kFrameMarker << 6 | (profile_ & 1u) << 5 |
                                           (profile_ >> 1) << 4 | 1u << 3 | slot);
    return p;
}

}  // namespace render
