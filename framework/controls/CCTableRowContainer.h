#pragma once

#include <cstdint>

#include "framework/controls/CCPanel.h"

// A table row: a panel holding the row's check button and its text.
class CCTableRowContainer : public CCPanel {
public:
    uint16_t RowId = 0;
    uint8_t Selected = 0;

    CCTableRowContainer(uint16_t rowId, const CCRect& rect);
    ~CCTableRowContainer() override;
};
