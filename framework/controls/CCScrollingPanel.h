#pragma once

#include <cstdint>

#include "framework/CCFontDesc.h"
#include "framework/controls/CCControlTimer.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCScroller.h"
#include "framework/controls/CCTextCtrl.h"

class CCBitmap;
class CCOnOffButton;

// The Delete key, and the question it asks before a row goes.
constexpr uint32_t CCKEY_DELETE = 46;
inline constexpr const char* CCDeleteRowQuestion = "Are you sure you want to delete ?";

// What a table row's check button reports with 536: its row and whether it is now checked.
struct CCRowCheck {
    uint32_t RowId = 0;
    bool Checked = false;
};

class CCListBoxItem;
class CCTableRowContainer;

// A panel whose rows scroll under it, with a horizontal and a vertical scroll bar placed beside
// it in its parent. It carries what a list of rows does: adding, selecting and deleting rows.
class CCScrollingPanel : public CCPanel {
public:
    static constexpr uint16_t NoSavedPosition = 0xFFFF;
    static constexpr uint32_t NoRow = 0xFFFFFFFF;
    static constexpr int32_t BarThickness = 15;
    static constexpr uint32_t HorizontalBarId = 1000;
    static constexpr uint32_t VerticalBarId = 1001;
    static constexpr uint32_t CheckBitmapId = 5000;
    static constexpr int32_t CheckWidth = 10;
    static constexpr int32_t TableTextIndent = 13;

    CCRect ContentBounds;
    int32_t ViewWidth = 0;
    int32_t ViewHeight = 0;
    int32_t ScrollX = 0;
    int32_t ScrollY = 0;
    int32_t MaxScrollX = 0;
    int32_t MaxScrollY = 0;
    uint16_t SavedX = NoSavedPosition;
    uint16_t SavedY = NoSavedPosition;
    CCScroller* HorizontalBar = nullptr;
    CCScroller* VerticalBar = nullptr;
    int32_t RowHeight = 16;
    uint32_t SelectedRow = NoRow;
    CCFontDesc RowFont;
    // Set once a table row was added: the check buttons then report 536.
    uint8_t TableForm = 0;

    CCScrollingPanel(uint32_t id, const CCRect& rect, uint32_t bitmapId, CCPageObject* listener,
                     uint16_t groupBits);
    ~CCScrollingPanel() override;

    void OnMoved() override;
    void OnChildAdded(CCPageObject* child) override;
    bool OnMouse(CCMouseMsg* message) override;
    bool HandleMessage(CCMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

    void SetRowHeight(int32_t height) { RowHeight = height > 0 ? height : 1; }
    void SetRowFont(const CCFontDesc& font) { RowFont = font; }
    void RecomputeExtent();
    // One width or height of the first row per unit, toward the start for a positive sign.
    void ScrollRows(int32_t dx, int32_t dy);
    // Moves the scroll offsets by that many pixels.
    void ScrollPixels(int32_t dx, int32_t dy);

    CCListBoxItem* AppendRow(const char* text, bool notify);
    CCTableRowContainer* AppendTableRow(const char* text, bool checked, bool editable, bool notify);
    // A row of several cells side by side, each as wide as the list divided by the count.
    CCTableRowContainer* AppendCellRow(const char* const* texts, uint32_t count, bool notify);
    // The list row with that number or the table row with that id; false when there is none.
    bool DeleteRow(uint32_t number);
    void SelectRow(uint32_t index, bool notify);
    void SelectTableRow(CCTableRowContainer* row, bool notify);
    void Clear();
    void SaveScrollPosition();
    void RestoreScrollPosition();
    uint32_t RowCount() const;

    // A scroll bar that goes first is forgotten.
    void ForgetScroller(const CCScroller* bar);
    // Where a bar belongs: along the bottom edge or the right edge, outside the list.
    CCRect BarRect(bool vertical) const;

private:
    CCRect RowRect(uint32_t index, int32_t left) const;
    void MoveContent(int32_t newX, int32_t newY);
    void LayOutRows();
    void PlaceBars();
    void SendRowMessage(uint16_t code, CCPageObject* row);
    bool DeleteSelectedAfterQuestion();
};
