#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/CCColour.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPageManager.h"
#include "framework/controls/CControl.h"

class CCBitmap;

// The container control: a rectangle that groups page objects and draws behind them a fill
// colour, a background bitmap and an optional frame of eight bitmaps. It carries no value and
// ignores the mouse unless told otherwise, so presses go on to its children.
class CCPanel : public CControl {
public:
    // The frame bitmaps, in their order.
    enum FramePart : uint8_t {
        FrameLeft,
        FrameTop,
        FrameRight,
        FrameBottom,
        FrameTopLeft,
        FrameTopRight,
        FrameBottomLeft,
        FrameBottomRight,
        FramePartCount
    };

    std::array<CCBitmap*, FramePartCount> FrameBitmaps{};
    uint8_t FrameAlpha = 255;
    uint8_t MouseEnabled = 0;
    std::unique_ptr<CCBrush> FillBrush;

    CCPanel();
    CCPanel(const CCRect& rect, uint32_t bitmapId, CCPageObject* listener, uint16_t groupBits);
    CCPanel(uint32_t id, const CCRect& rect, uint32_t bitmapId, CCPageObject* listener,
            uint16_t groupBits);
    // The size comes from the background bitmap; without one the frame stays empty at the point.
    CCPanel(const CCPoint& topLeft, uint32_t bitmapId, CCPageObject* listener, uint16_t groupBits);
    CCPanel(uint32_t id, const CCPoint& topLeft, uint32_t bitmapId, CCPageObject* listener,
            uint16_t groupBits);
    ~CCPanel() override;

    bool OnMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

    // The ids in the order of FramePart; an id that yields no bitmap leaves its entry empty.
    void SetFrameBitmaps(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                         uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                         uint32_t bottomRight, uint8_t alpha);
    void SetMouseEnabled(bool enabled) { MouseEnabled = enabled ? 1 : 0; }
    // Null removes the fill.
    void SetFillColour(const CCColour* colour);
    void SetChildrenEnabled(bool enabled, uint8_t alpha) { SetEnabledLeaves(enabled, alpha); }
    void ShowModal(CCPageManager* manager);

private:
    void TakeBackground(uint32_t bitmapId);
    void SizeFromBackground(const CCPoint& topLeft);
    void ReleaseFrameBitmaps();
    void DrawFrame(CCDrawContext* context);
};

// A panel that the page manager shows above everything else and that takes all mouse input while
// shown. Its close mode decides which presses it claims and which close it: 0 an unhandled press
// inside that one of its objects claimed, 1 a press outside, 2 both, 3 none (the program closes
// it). Once handed to CCPageManager::SetModal the manager owns and deletes it.
class CCModalPanel : public CCPanel, public CCModalBehaviour {
public:
    uint32_t CloseMode = 0;

    CCModalPanel(const CCRect& rect, uint32_t bitmapId, uint32_t closeMode, CCPageObject* listener,
                 uint16_t groupBits);
    CCModalPanel(const CCPoint& topLeft, uint32_t bitmapId, uint32_t closeMode,
                 CCPageObject* listener, uint16_t groupBits);
    ~CCModalPanel() override;

    // A point over one of the panel's controls still lies inside the panel.
    bool HitTest(const CCPoint& point) override;
    uint32_t GetCloseMode() const override { return CloseMode; }
};

// A modal panel that closes on any press no control takes, with one further object of its own.
class CCSplashScreen : public CCModalPanel {
public:
    // Deleted with the splash screen.
    CCPageObject* OwnedObject = nullptr;

    CCSplashScreen(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t bitmapId,
                   CCPageObject* listener, uint16_t groupBits);
    ~CCSplashScreen() override;

    virtual void ShowModal(CCPageManager* manager) { CCPanel::ShowModal(manager); }
};
