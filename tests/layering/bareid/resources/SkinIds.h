#pragma once

// The skin ids the bare-id check is tried on.
enum class BitmapId : unsigned { Knob = 203, SmallButton = 216, Switch = 241 };
