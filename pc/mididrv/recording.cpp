/*
 * Flattens a recording into its bare byte values, in the order they arrived.
 */
#include "pc/mididrv/recording.h"

namespace pc::mididrv {

std::vector<std::uint8_t> Recording::stream() const {
    std::vector<std::uint8_t> values;
    values.reserve(bytes_.size());
    for (const Byte& b : bytes_) values.push_back(b.value);
    return values;
}

}  // namespace pc::mididrv
