#pragma once

#include <cstdint>

// The auto-repeat of a held scroll arrow or repeat button.
constexpr uint32_t CCTIMER_AUTO_REPEAT = 4098;
constexpr uint32_t CCTIMER_AUTO_REPEAT_MS = 400;

// Timer ids for controls that run a timer of their own (a pulse, a spring return): each call
// gives an id no other such control holds, at or above the first repeating id and clear of the
// framework's fixed ones.
uint16_t AllocateControlTimerId();
