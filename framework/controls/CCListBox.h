#pragma once

#include <cstdint>

#include "framework/controls/CControl.h"

// A bare list control: a value of 0 and nothing else.
class CCListBox : public CControl {
public:
    CCListBox(uint32_t id, const CCRect& rect, int32_t min, int32_t max, CCPageObject* listener,
              uint16_t groupBits);
    ~CCListBox() override;
};
