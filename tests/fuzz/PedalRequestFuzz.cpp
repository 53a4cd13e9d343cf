// The virtual pedal's side of the socket: each input is a run of packets, each a length byte and
// that many bytes, decoded as the program decodes them and handed to the pedal.
#include <cstddef>
#include <cstdint>

#include "platform/hid/VirtualPedalWire.h"
#include "simulator/VirtualPedal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    simulator::PedalConfig config;
    config.FactoryPresetCount = 4;
    config.SetlistCount = 2;
    simulator::VirtualPedal pedal(config);
    while (size > 0) {
        const size_t length = data[0] < size - 1 ? data[0] : size - 1;
        const auto message = platform::virtualpedal::Decode(data + 1, length);
        data += 1 + length;
        size -= 1 + length;
        if (!message)
            continue;
        uint8_t reply[17] = {};
        using platform::virtualpedal::MessageKind;
        if (message->Kind == MessageKind::OutputReport) {
            if (!pedal.PlanOutputReport().Fail)
                pedal.TakeOutputReport(message->Report.data());
        } else if (message->Kind == MessageKind::InputRequest) {
            if (!pedal.PlanInputReport().Fail)
                pedal.GiveInputReport(reply);
        }
    }
    return 0;
}
