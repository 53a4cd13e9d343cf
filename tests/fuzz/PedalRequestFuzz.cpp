// The virtual pedal's side of the socket: each input is a run of packets, each a length byte and
// that many bytes, answered as the program answers them.
#include <cstddef>
#include <cstdint>

#include "simulator/SocketAnswer.h"
#include "simulator/VirtualPedal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    simulator::PedalConfig config;
    config.FactoryPresetCount = 10;
    config.SetlistCount = 3;
    simulator::VirtualPedal pedal(config);
    while (size > 0) {
        const size_t length = data[0] < size - 1 ? data[0] : size - 1;
        (void)simulator::AnswerPacket(pedal, data + 1, length);
        data += 1 + length;
        size -= 1 + length;
    }
    return 0;
}
