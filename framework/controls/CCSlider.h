#pragma once

#include <cstdint>

#include "framework/controls/CControl.h"

class CCBitmap;

// The slider cursors.
constexpr uint32_t CCCURSOR_SIZE_WE = 304;
constexpr uint32_t CCCURSOR_SIZE_NS = 305;

// A vertical bitmap slider: a thumb over the track (the background), 0 at the bottom and the
// maximum at the top, dragged with the cursor hidden.
class CCSlider : public CControl {
public:
    CCBitmap* Thumb = nullptr;
    CCPoint DragAnchor;
    CCRect TrackRect;
    int32_t HorizontalMargin = 0;
    int32_t VerticalMargin = 0;
    uint16_t ThumbPosition = 0;
    CCRect RightEndArea;
    CCRect LeftEndArea;

    // A rectangle with no width or no height takes the track's size.
    CCSlider(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
             int32_t horizontalMargin, int32_t verticalMargin, uint32_t trackId, uint32_t thumbId,
             int32_t min, int32_t max, int32_t value, CCPageObject* listener, uint16_t groupBits);
    ~CCSlider() override;

    void OnMoved() override;
    void OnEnabledChanged(bool enabled) override;
    uint32_t GetCursor(const CCPoint& point) override;
    void OnDoubleClick(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

    int32_t ValueFromPosition(int32_t x) const;

protected:
    // The value's share of the range, 0 at the minimum and 1 at the maximum.
    double Fraction() const;
    int32_t ThumbWidth() const;
    int32_t ThumbHeight() const;
    void DrawTrack(CCDrawContext* context);
    // Takes the mouse and hides the cursor where the press was.
    void BeginDrag(const CCMouseMsg* message);
    void EndDrag();
    // The cursor goes back on the anchor, then the value moves.
    void ApplyStep(int64_t step);
    // The wheel and the release, which every slider shares; false for other codes.
    bool HandleWheelOrRelease(CCMouseMsg* message, bool* handled);
    // The horizontal sliders' mouse handling: the end areas step by one, a drag steps by the
    // range per 100 pixels; a move back onto the anchor is not handled unless acceptAnchor.
    bool HandleHorizontalMouse(CCMouseMsg* message, bool acceptAnchor);

    uint8_t CursorHidden = 0;
};

// A horizontal slider with 8-pixel areas at both ends that step by one.
class CCHorizontalSlider : public CCSlider {
public:
    static constexpr int32_t EndAreaWidth = 8;

    uint16_t ThumbX = 0;
    int32_t TextFollowsThumb = 0;
    int32_t TextOffsetX = 0;
    int32_t TextOffsetY = 0;

    CCHorizontalSlider(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t horizontalMargin, int32_t verticalMargin, uint32_t trackId,
                       uint32_t thumbId, int32_t min, int32_t max, int32_t value,
                       CCPageObject* listener, uint16_t groupBits);
    ~CCHorizontalSlider() override;

    void SetTextFollowsThumb(bool follows, int32_t offsetX, int32_t offsetY);

    void OnMoved() override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
};

// A horizontal slider whose thumb overhangs the track; the frame grows to hold it.
class CCHorizontalSlider2 : public CCSlider {
public:
    CCRect PreviousFrame;
    int16_t OverhangX = 0;
    int16_t OverhangY = 0;

    CCHorizontalSlider2(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t horizontalMargin, int32_t verticalMargin, uint32_t trackId,
                        uint32_t thumbId, int32_t min, int32_t max, int32_t value,
                        CCPageObject* listener, uint16_t groupBits, int16_t overhangX,
                        int16_t overhangY);
    ~CCHorizontalSlider2() override;

    void OnMoved() override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
};

// A vertical slider that jumps to the value under a click.
class CCClickSlider : public CCSlider {
public:
    CCClickSlider(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t horizontalMargin, int32_t verticalMargin, uint32_t trackId,
                  uint32_t thumbId, int32_t min, int32_t max, int32_t value,
                  CCPageObject* listener, uint16_t groupBits);
    ~CCClickSlider() override;

    bool HandleMouse(CCMouseMsg* message) override;
};

// A horizontal slider whose thumb runs clockwise over the top of a circle, span degrees wide
// and centred on straight up.
class CCCurvedSlider : public CCHorizontalSlider {
public:
    int32_t CentreX = 0;
    int32_t CentreY = 0;
    float Radius = 0.0f;
    int32_t Span = 0;

    // The centre is given as the rectangle is, relative to the container.
    CCCurvedSlider(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t horizontalMargin, int32_t verticalMargin, uint32_t trackId,
                   uint32_t thumbId, int32_t min, int32_t max, int32_t value,
                   CCPageObject* listener, uint16_t groupBits, int32_t centreX, int32_t centreY,
                   float radius, int32_t span);
    ~CCCurvedSlider() override;

    void OnMoved() override;
    void DrawContent(CCDrawContext* context) override;

    // The thumb's top-left corner for the current value.
    CCPoint ThumbPoint() const;

private:
    // The centre relative to the frame's top-left, so that it moves with the slider.
    CCPoint CentreOffset;
};
