#pragma once

#include <cstdint>

// Timer ids for controls that run a timer of their own (a pulse, a spring return): each call
// gives an id no other such control holds, at or above the first repeating id and clear of the
// framework's fixed ones.
uint16_t AllocateControlTimerId();
