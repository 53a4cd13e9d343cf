#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "simulator/VirtualPedal.h"

namespace simulator {

// A virtual pedal plugged into this process: platform/'s HID enumeration lists it beside the
// real interfaces until it is unplugged or destroyed.
class InProcessPedal {
public:
    // An empty path gives "inproc#vid_xxxx&pid_xxxx#<name>" with the build's pedal ids.
    explicit InProcessPedal(PedalConfig config = {}, std::string path = {},
                            std::uint16_t vendorId = 0, std::uint16_t productId = 0);
    ~InProcessPedal();
    InProcessPedal(const InProcessPedal&) = delete;
    InProcessPedal& operator=(const InProcessPedal&) = delete;

    VirtualPedal& Pedal() { return *State; }
    const std::string& Path() const { return DevicePath; }

    void Plug();
    void Unplug();

private:
    std::shared_ptr<VirtualPedal> State;
    std::string DevicePath;
    std::uint16_t VendorId;
    std::uint16_t ProductId;
};

} // namespace simulator
