#pragma once

#include "platform/Event.h"

#include <string>
#include <vector>

// For tests of the SDL backend: input that the X test tools cannot make, put into SDL's own
// queue so that it passes through the same translation as the desktop's.
namespace platform::sdl {

// A drop of these files on the window, as SDL reports one: begin, one event a file, complete.
bool SimulateDrop(WindowId window, const std::vector<std::string>& files);

} // namespace platform::sdl
