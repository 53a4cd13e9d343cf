#pragma once

#include <string>

namespace simulator {

class VirtualPedal;

// The virtual pedal steered in text, one line a command, as a test or the program
// brisko-virtual-pedal sends it: "state" (its "notices" counts the setlist notices), "get",
// "set", "select", "offline", "mode", "meters hold|run", "fault ...", "thaw", "unplug", "plug",
// "latency <us>", "counts" and "counts reset". Returns "ok ..." or "error ...".
std::string RunPedalControl(VirtualPedal& pedal, const std::string& line);

} // namespace simulator
