#pragma once

#include <string_view>

#include "platform/modal/ModalTypes.h"

namespace platform {

// Shows a modal box above its owner and waits for the answer. Meanwhile a nested loop keeps
// delivering timers, presents and device changes; the owner gets no input. Return or Space
// presses the focused button, Escape or closing the box answers Cancel (No for Yes/No), Tab
// moves between the buttons. On the headless backend the answer comes from the test's script.
BoxAnswer ShowMessageBox(WindowId owner, std::string_view caption, std::string_view text,
                         BoxStyle style);

} // namespace platform
