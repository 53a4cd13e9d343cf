#pragma once

#include <cstdint>

#include "framework/controls/CCControlTimer.h"

class CCBitmap;
class CCScrollingPanel;

// A scroll bar of a scrolling list: two arrows, a grey track and a thumb; its position is the
// list's scroll offset in pixels.
class CCScroller : public CControl {
public:
    static constexpr uint32_t ArrowIdsHorizontal[3] = {1000, 1001, 1005};
    static constexpr uint32_t ArrowIdsVertical[3] = {1002, 1003, 1004};

    uint16_t ScrollRange = 0;
    uint8_t Vertical = 0;
    CCScrollingPanel* Owner = nullptr;
    uint16_t Position = 0;
    uint8_t Dragging = 0;
    uint8_t FirstHeld = 0;
    uint8_t SecondHeld = 0;
    CCPoint LastPoint;
    CCRect FirstArrowRect;
    CCRect SecondArrowRect;
    CCBitmap* FirstArrow = nullptr;
    CCBitmap* SecondArrow = nullptr;
    CCBitmap* Thumb = nullptr;
    int16_t ThumbTravel = 0;

    CCScroller(uint32_t id, const CCRect& rect, uint16_t range, bool vertical,
               CCScrollingPanel* owner);
    ~CCScroller() override;

    // Shows the bar for a range above 0 and hides it otherwise.
    void SetScrollRange(uint16_t range);
    void SetScrollPosition(uint16_t position);

    void OnMoved() override;
    bool HitTest(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

private:
    // The arrows' rectangles and the thumb's travel follow the frame.
    void LayOut();
    // Moves the bar to where its list wants it.
    void FollowOwner();
    // The pointer's distance along the bar from the end of the first arrow.
    int32_t AlongBar(const CCPoint& point) const;
    void ScrollOneRow(bool towardStart);
    void StopRepeat();
};
