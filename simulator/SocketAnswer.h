#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/hid/VirtualPedalWire.h"
#include "simulator/VirtualPedal.h"

namespace simulator {

// The pedal's answer to one packet from the editor over the socket.
struct SocketAnswer {
    platform::virtualpedal::Message Reply;
    std::uint32_t DelayMs = 0; // held this long before it is sent (a late fault)
    std::uint32_t LatencyUs = 0; // and this long more, the report's time on the wire
};

// Decodes the packet and hands its report to the pedal. Nothing is sent back for a packet that
// is no request (empty, garbage, a reply's kind), nor while the pedal is unplugged.
std::optional<SocketAnswer> AnswerPacket(VirtualPedal& pedal, const std::uint8_t* bytes,
                                         std::size_t size);

} // namespace simulator
