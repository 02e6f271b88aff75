/*
 * Repeats a still picture without the encoder and keeps the stream's frame numbers continuous
 * around the added pictures. from() parses the SPS and PPS and refuses streams whose slice headers
 * would need fields that again() does not write. After that, take() must see each encoder packet
 * in stream order: it renumbers the slices and remembers the last reference picture. again()
 * builds one skipped slice from those remembered values and advances the same counter, so the two
 * calls share one numbering.
 */
#include "render/encoders/h264_repeats.h"

#include <cstring>
#include <vector>

#include "render/encoders/bits.h"

namespace render {
namespace {

constexpr int kNonIdrSlice = 1, kIdrSlice = 5, kSps = 7, kPps = 8;
constexpr std::uint32_t kAllP = 5;              // slice_type: every slice of the picture is P
constexpr std::uint8_t kReferenceSlice = 0x41;  // nal_ref_idc 2, a non-IDR slice
constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};

// The NAL units of a stream in start-code form, each without its start code.
std::vector<std::span<const std::uint8_t>> nal_units(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t begin = 0;
    bool inside = false;
    for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        if (inside) {
            // Zeros before a start code are padding, or the first byte of its four-byte form, and
            // do not belong to the unit. The last unit, below, runs to the end of the stream
            // untrimmed.
            std::size_t end = i;
            while (end > begin && stream[end - 1] == 0) --end;
            units.push_back(stream.subspan(begin, end - begin));
        }
        begin = i + 3;
        inside = true;
        // With the loop's own step this lands on the first byte after the start code.
        i += 2;
    }
    if (inside && begin < stream.size()) units.push_back(stream.subspan(begin));
    return units;
}

// The payload without the bytes that keep start codes out of it.
std::vector<std::uint8_t> unescaped(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> rbsp;
    rbsp.reserve(payload.size());
    int zeros = 0;
    for (const std::uint8_t b : payload) {
        // A 3 after two zeros was put in by the encoder: 00 00 03 01 is read as 00 00 01. The
        // count restarts, so the zeros before the dropped byte do not count towards the next one.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        rbsp.push_back(b);
    }
    return rbsp;
}

// Appends a start code, the NAL header and the payload with those bytes put back.
void append_escaped(std::vector<std::uint8_t>& out, std::uint8_t header,
                    const std::vector<std::uint8_t>& rbsp) {
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.push_back(header);
    int zeros = 0;
    for (const std::uint8_t b : rbsp) {
        // After two zeros, a byte from 0 to 3 could be taken for a start code or an escape, so 00
        // 00 01 goes out as 00 00 03 01.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
}

// The low five bits of the header are the type: 0x41 gives 1, a non-IDR slice. An empty unit gives
// -1, which matches no type, so callers may read unit[0] once a type has matched.
int type_of(std::span<const std::uint8_t> unit) {
    return unit.empty() ? -1 : unit[0] & 0x1f;
}

// A packet holding `bytes`, with the properties of `like` when given.
av::Packet packet_of(const std::vector<std::uint8_t>& bytes, const AVPacket* like) {
    av::Packet p(av_packet_alloc());
    if (!p || av_new_packet(p.get(), static_cast<int>(bytes.size())) < 0) return nullptr;
    std::memcpy(p->data, bytes.data(), bytes.size());
    if (like != nullptr && av_packet_copy_props(p.get(), like) < 0) return nullptr;
    return p;
}

}  // namespace

std::unique_ptr<H264Repeats> H264Repeats::from(std::span<const std::uint8_t> headers) {
    std::unique_ptr<H264Repeats> r(new H264Repeats);
    bool sps = false, pps = false;
    for (const auto unit : nal_units(headers)) {
        const int type = type_of(unit);
        if (type != kSps && type != kPps) continue;
        // One of each: a second could describe other pictures.
        bool& seen = type == kSps ? sps : pps;
        const std::vector<std::uint8_t> rbsp = unescaped(unit.subspan(1));
        if (seen || !(type == kSps ? r->read_sps(rbsp) : r->read_pps(rbsp))) return nullptr;
        seen = true;
    }
    return sps && pps ? std::move(r) : nullptr;
}

// The fields are set only after every check has passed. Reads past the end give zeros, so the ok()
// test near the end is what catches a header cut short.
bool H264Repeats::read_sps(std::span<const std::uint8_t> rbsp) {
    BitReader b(rbsp);
    const std::uint32_t profile = b.bits(8);
    b.bits(16);  // the constraint flags and the level
    b.ue();      // seq_parameter_set_id
    for (const std::uint32_t high :
         {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135}) {
        // Only these profiles carry the chroma format and the fields after it; for others the next
        // field is already the frame number's length.
        if (profile != high) continue;
        // The flag is present only for chroma format 3, hence the order of the test. Separate
        // planes would also put a plane number before frame_num in each slice, where take() does
        // not look for one.
        if (b.ue() == 3 && b.bits(1) != 0) return false;  // colour planes coded apart
        b.ue();                                           // the bit depths
        b.ue();
        b.bits(1);                         // qpprime_y_zero_transform_bypass_flag
        if (b.bits(1) != 0) return false;  // scaling lists
    }
    const std::uint32_t log2_frames = b.ue() + 4;
    if (log2_frames > 16 || b.ue() != 2) return false;  // pic_order_cnt_type
    if (b.ue() != 1) return false;                      // max_num_ref_frames
    b.bits(1);                                          // gaps_in_frame_num_value_allowed_flag
    const std::uint32_t width = b.ue() + 1, height = b.ue() + 1;
    if (b.bits(1) != 1 || !b.ok()) return false;  // frame_mbs_only_flag
    frame_num_bits_ = static_cast<int>(log2_frames);
    frames_ = std::uint32_t{1} << log2_frames;
    // Sizes are coded in macroblocks less one: 1280 x 960 is coded as 79 and 59, giving 80 * 60 =
    // 4800. With frames only, the height needs no doubling.
    macroblocks_ = width * height;
    return true;
}

bool H264Repeats::read_pps(std::span<const std::uint8_t> rbsp) {
    BitReader b(rbsp);
    pps_id_ = b.ue();
    b.ue();                            // seq_parameter_set_id
    // again() writes its skip run as an Exp-Golomb code, which is CAVLC syntax.
    if (b.bits(1) != 0) return false;  // entropy_coding_mode_flag: CABAC
    b.bits(1);                         // bottom_field_pic_order_in_frame_present_flag
    if (b.ue() != 0) return false;     // num_slice_groups_minus1
    // This is num_ref_idx_l0_default_active_minus1; above zero, again() has to override it to one
    // picture.
    more_references_by_default_ = b.ue() != 0;
    b.ue();                            // num_ref_idx_l1_default_active_minus1
    if (b.bits(1) != 0) return false;  // weighted_pred_flag
    b.bits(2);                         // weighted_bipred_idc
    b.se();                            // the initial quantizers and the chroma offset
    b.se();
    b.se();
    deblocking_control_ = b.bits(1) != 0;  // deblocking_filter_control_present_flag
    b.bits(1);                             // constrained_intra_pred_flag
    // Were the flag set, slice headers would hold a further field that again() does not write.
    return b.bits(1) == 0 && b.ok();       // redundant_pic_cnt_present_flag
}

// Renumbers the encoder's slices to count the repeats. If the encoder's picture 7 was repeated
// twice, as 8 and 9, its next slice, coded 8, becomes 10. An IDR picture starts again at 0.
bool H264Repeats::take(AVPacket& packet) {
    const auto units = nal_units({packet.data, static_cast<std::size_t>(packet.size)});
    std::vector<std::uint8_t> out;
    bool picture = false, rewritten = false;
    std::uint32_t frame_num = 0;
    for (const auto unit : units) {
        const int type = type_of(unit);
        if (type != kNonIdrSlice && type != kIdrSlice) {
            out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
            out.insert(out.end(), unit.begin(), unit.end());
            continue;
        }
        std::vector<std::uint8_t> rbsp = unescaped(unit.subspan(1));
        BitReader b(rbsp);
        b.ue();  // first_mb_in_slice
        b.ue();  // slice_type
        if (b.ue() != pps_id_) return false;
        const std::size_t at = b.position();
        const std::uint32_t coded = b.bits(frame_num_bits_);
        if (!b.ok()) return false;
        // The first slice settles the number, and the picture's other slices take the same one.
        if (!picture) {
            frame_num = type == kIdrSlice ? 0 : next_frame_num();
            last_is_reference_ = (unit[0] & 0x60) != 0;
            picture = true;
        }
        if (coded != frame_num) {
            // The field keeps its width, so no later bit of the slice moves. The escape bytes may
            // change, though, so the payload is escaped afresh.
            put_bits(rbsp, at, frame_num, frame_num_bits_);
            rewritten = true;
        }
        append_escaped(out, unit[0], rbsp);
    }
    // A picture that is not a reference does not use up its number: the one after it gets the
    // same.
    if (picture && last_is_reference_) last_reference_ = frame_num;
    if (!rewritten) return true;
    av::Packet p = packet_of(out, &packet);
    if (!p) return false;
    // The old contents must be released first, since the move overwrites the packet without
    // freeing it. The new packet already has copies of the data and properties.
    av_packet_unref(&packet);
    av_packet_move_ref(&packet, p.get());
    return true;
}

av::Packet H264Repeats::again() {
    // A skipped slice copies the last reference, which would not be the picture last shown.
    if (!last_is_reference_) return nullptr;
    const std::uint32_t frame_num = next_frame_num();
    // The fields must stand in exactly this order. Those a slice could also hold, such as picture
    // order or weights, are absent because the header checks ruled them out.
    BitWriter b;
    b.ue(0);  // first_mb_in_slice
    b.ue(kAllP);
    b.ue(pps_id_);
    b.bits(frame_num, frame_num_bits_);
    // One reference picture, the last: its list in its default order, kept by the sliding
    // window.
    b.bits(more_references_by_default_ ? 1 : 0, 1);  // num_ref_idx_active_override_flag
    if (more_references_by_default_) b.ue(0);
    b.bits(0, 1);                      // ref_pic_list_modification_flag_l0
    b.bits(0, 1);                      // adaptive_ref_pic_marking_mode_flag
    b.se(0);                           // slice_qp_delta
    // The field exists only when the PPS announced it; 1 turns the filter off.
    if (deblocking_control_) b.ue(1);  // disable_deblocking_filter_idc
    // The run covers the whole picture, so no macroblock data follows. For 4800 macroblocks this
    // takes 25 bits.
    b.ue(macroblocks_);                // mb_skip_run: all of them
    b.trailing();
    std::vector<std::uint8_t> out;
    append_escaped(out, kReferenceSlice, b.bytes());
    av::Packet p = packet_of(out, nullptr);
    // The repeat is a reference itself, so another may follow it. If no packet was made, the
    // numbering stays as it was.
    if (p) last_reference_ = frame_num;
    return p;
}

}  // namespace render
