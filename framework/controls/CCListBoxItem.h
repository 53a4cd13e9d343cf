#pragma once

#include <cstdint>

#include "framework/controls/CCTextCtrl.h"

class CCScrollingPanel;

// A row of a scrolling list: a text field that can be selected and, when editable, edited in
// place with a double click.
class CCListBoxItem : public CCTextCtrl {
public:
    static constexpr CCColour SelectedColour{158, 190, 225, 255};

    CCScrollingPanel* List = nullptr;
    uint8_t Selected = 0;
    uint8_t Editable = 0;
    uint8_t RowIndex = 0;

    CCListBoxItem(uint32_t id, const CCRect& rect, CCScrollingPanel* list, const char* text,
                  bool editable);
    ~CCListBoxItem() override;

    // With notify, a selection sends 533 to the row's ancestors.
    void SetSelected(bool selected, bool notify);

    bool HitTest(const CCPoint& point) override;
    uint32_t GetCursor(const CCPoint& point) override;
    void OnDoubleClick(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

private:
    bool InsideListAndRow(const CCPoint& point) const;
};
