#pragma once

#include <cstdint>

#include "framework/controls/CControl.h"

class CCBitmap;

// The part of a meter's bar that can be shown: what both its frame and the bar bitmap hold.
// False when there is no bar or nothing of it fits (a width of 0 would mean the whole bitmap to
// the drawing call).
bool VisibleBarSize(const CCRect& frame, const CCBitmap* bar, int32_t& width, int32_t& height);

// A level display: a bar bitmap revealed over the background in proportion to the value, along
// x or y, in one of four fill styles. It has no mouse behaviour, peak or decay of its own.
class CCMeter : public CControl {
public:
    CCBitmap* Bar = nullptr;
    uint8_t Horizontal = 0;
    int32_t Style = 0;

    // The size comes from the background, or from the bar when there is no background.
    CCMeter(uint32_t id, const CCPoint& topLeft, uint32_t backgroundId, uint32_t barId,
            int32_t min, int32_t max, int32_t value, uint8_t horizontal, CCPageObject* listener,
            uint16_t groupBits);
    // Horizontal when the rectangle is wider than high.
    CCMeter(uint32_t id, const CCRect& rect, uint32_t backgroundId, uint32_t barId, int32_t min,
            int32_t max, int32_t value, CCPageObject* listener, uint16_t groupBits);
    ~CCMeter() override;

    // Horizontal: 0 grows from the left, 1 from the right. Vertical: 0 revealed from the bottom
    // up, 1 from the top down, 2 the image's top slides up from the bottom, 3 its bottom slides
    // down from the top. No redraw of its own.
    void SetStyle(int32_t style) { Style = style; }

    bool HandleMessage(CCMsg* message) override;
    // Only the rows (or columns) whose pixels the new level changes are drawn again.
    void InvalidateValue(bool selfOnly) override;
    void DrawContent(CCDrawContext* context) override;

protected:
    // Where the bar is drawn for a value, and from which point of its bitmap; false when no bar
    // shows at that value.
    bool BarPlacement(int32_t value, CCRect& target, CCPoint& source) const;
    // The part of the frame whose pixels differ between the two values.
    CCRect ChangedArea(int32_t from, int32_t to) const;

private:
    void TakeBitmaps(uint32_t backgroundId, uint32_t barId);
    // Keeps the level that the back buffer shows, as far as this draw tells it.
    void NoteDrawn(CCDrawContext* context);

    // The value whose image the whole meter shows in the context it was last drawn into; not
    // known before the meter was first drawn whole, or after a draw of part of it at another
    // value.
    CCDrawContext* ShownContext = nullptr;
    int32_t ShownValue = 0;
    uint8_t ShownKnown = 0;
};
