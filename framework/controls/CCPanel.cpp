/*
 * Builds and draws a rectangle that carries up to three layers: a solid fill, a background bitmap
 * and a frame made of four tiled edges and four corners. The constructors take the background by
 * id, and those given only a point also take their size from it. The frame bitmaps are held from
 * SetFrameBitmaps until the next call or the destructor lets them go. At draw time DrawContent
 * paints the layers and leaves the frame to DrawFrame, which relies on TileEdge for the edges. The
 * modal and splash variants reuse all this and add a close mode and one owned object.
 */
#include "framework/controls/CCPanel.h"

#include "framework/CCBitmap.h"
#include "framework/CCDrawAdapter.h"

CCPanel::CCPanel() : CControl(CCID_NONE, {0, 0, 0, 0}, 0, 0, 0, nullptr, 0) {}

CCPanel::CCPanel(const CCRect& rect, uint32_t bitmapId, CCPageObject* listener, uint16_t groupBits)
    : CCPanel(CCID_NONE, rect, bitmapId, listener, groupBits) {}

CCPanel::CCPanel(uint32_t id, const CCRect& rect, uint32_t bitmapId, CCPageObject* listener,
                 uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {
    TakeBackground(bitmapId);
}

CCPanel::CCPanel(const CCPoint& topLeft, uint32_t bitmapId, CCPageObject* listener,
                 uint16_t groupBits)
    : CCPanel(CCID_NONE, topLeft, bitmapId, listener, groupBits) {}

CCPanel::CCPanel(uint32_t id, const CCPoint& topLeft, uint32_t bitmapId, CCPageObject* listener,
                 uint16_t groupBits)
    : CControl(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, 0, 0, 0, listener, groupBits) {
    TakeBackground(bitmapId);
    // Has to follow TakeBackground, whose bitmap supplies the size. Until here the rectangle is
    // empty, with both corners at topLeft.
    SizeFromBackground(topLeft);
}

CCPanel::~CCPanel() {
    ReleaseFrameBitmaps();
}

void CCPanel::TakeBackground(uint32_t bitmapId) {
    // Id 0 stands for no background and leaves the current one in place.
    if (bitmapId == 0)
        return;
    CCReleaseBackground(Background);
    // Most panels start hidden (the other tabs, the modules not chosen): their plates are
    // decoded when first shown.
    Background = CCCachedBitmapWhenDrawn(bitmapId);
}

void CCPanel::SizeFromBackground(const CCPoint& topLeft) {
    if (!Background)
        return;
    // A 100 by 50 bitmap at {10, 20} gives {10, 20, 110, 70}, so right and bottom lie one past the
    // last pixel.
    SetRect({topLeft.x, topLeft.y, topLeft.x + Background->Width, topLeft.y + Background->Height});
}

void CCPanel::ReleaseFrameBitmaps() {
    for (CCBitmap*& bitmap : FrameBitmaps) {
        CCReleaseBackground(bitmap);
        // Clearing the entry keeps a later call, such as the one in the destructor, from releasing
        // the same bitmap twice.
        bitmap = nullptr;
    }
}

void CCPanel::SetFrameBitmaps(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                              uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                              uint32_t bottomRight, uint8_t alpha) {
    const uint32_t ids[FramePartCount] = {left,    top,      right,      bottom,
                                          topLeft, topRight, bottomLeft, bottomRight};
    // The old set is let go before its pointers are overwritten, so the frame can be changed
    // repeatedly without losing references.
    ReleaseFrameBitmaps();
    for (size_t i = 0; i < FramePartCount; ++i)
        FrameBitmaps[i] = ids[i] ? CCCachedBitmap(ids[i]) : nullptr;
    FrameAlpha = alpha;
}

void CCPanel::SetFillColour(const CCColour* colour) {
    FillBrush.reset();
    if (colour)
        FillBrush = std::make_unique<CCBrush>(*colour);
}

void CCPanel::ShowModal(CCPageManager* manager) {
    // Without a manager nothing happens, and the panel stays with its caller.
    if (manager)
        manager->SetModal(this);
}

bool CCPanel::OnMouse(CCMouseMsg* message) {
    // Returning false leaves the message unclaimed, before the base class sees it.
    if (!MouseEnabled)
        return false;
    return CControl::OnMouse(message);
}

void CCPanel::DrawContent(CCDrawContext* context) {
    // Back to front: the fill lies under the background bitmap, and the frame is painted over
    // both.
    if (FillBrush)
        context->FillRect(*FillBrush, {Frame.left, Frame.top, Frame.right - 1, Frame.bottom - 1});
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    DrawFrame(context);
}

namespace {

// A missing corner counts as 0 by 0, so the edges beside it run right up to the panel's own
// corner.
CCPoint SizeOf(const CCBitmap* bitmap) {
    return bitmap ? CCPoint{bitmap->Width, bitmap->Height} : CCPoint{0, 0};
}

// Repeats a bitmap across a clip, from start while below end. A bitmap without extent along the
// run is not drawn: it would never advance.
void TileEdge(CCDrawContext* context, const CCBitmap* bitmap, const CCRect& clip, CCPoint start,
              int32_t end, bool horizontal) {
    const int32_t step = horizontal ? bitmap->Width : bitmap->Height;
    if (step <= 0)
        return;
    // The last tile may overshoot, and the clip cuts it off. From 10 to 90 with a step of 30,
    // tiles start at 10, 40 and 70, and the last would reach 100.
    context->PushClip();
    context->IntersectClip(clip);
    CCPoint at = start;
    // The reference picks the coordinate that advances, so one loop serves both horizontal and
    // vertical edges.
    for (int32_t& run = horizontal ? at.x : at.y; run < end; run += step)
        context->DrawBitmap(bitmap, at, {0, 0}, {0, 0});
    context->PopClip();
}

} // namespace

void CCPanel::DrawFrame(CCDrawContext* context) {
    CCBitmap* left = FrameBitmaps[FrameLeft];
    CCBitmap* top = FrameBitmaps[FrameTop];
    CCBitmap* right = FrameBitmaps[FrameRight];
    CCBitmap* bottom = FrameBitmaps[FrameBottom];
    // All four edges are required, while the corners are optional. This return comes before the
    // alpha is touched, so nothing needs restoring.
    if (!left || !top || !right || !bottom)
        return;
    const CCPoint tl = SizeOf(FrameBitmaps[FrameTopLeft]);
    const CCPoint tr = SizeOf(FrameBitmaps[FrameTopRight]);
    const CCPoint bl = SizeOf(FrameBitmaps[FrameBottomLeft]);
    const CCPoint br = SizeOf(FrameBitmaps[FrameBottomRight]);
    const uint8_t previousAlpha = context->MultiplyAlpha(FrameAlpha);
    const CCRect& f = Frame;

    // Corners are drawn only when all four have an area.
    const bool corners =
        tl.x * tl.y != 0 && tr.x * tr.y != 0 && bl.x * bl.y != 0 && br.x * br.y != 0;
    if (corners) {
        context->DrawBitmap(FrameBitmaps[FrameTopLeft], {f.left, f.top}, {0, 0}, {0, 0});
        context->DrawBitmap(FrameBitmaps[FrameTopRight], {f.right - tr.x, f.top}, {0, 0}, {0, 0});
        context->DrawBitmap(FrameBitmaps[FrameBottomLeft], {f.left, f.bottom - bl.y}, {0, 0},
                            {0, 0});
        context->DrawBitmap(FrameBitmaps[FrameBottomRight], {f.right - br.x, f.bottom - br.y},
                            {0, 0}, {0, 0});
    }
    // Each edge runs between the corners at its ends: in a panel from 0 to 200 with corners 16
    // wide, the top edge covers 16 to 184.
    TileEdge(context, top, {f.left + tl.x, f.top, f.right - tr.x, f.top + top->Height},
             {f.left + tl.x, f.top}, f.right - tr.x, true);
    TileEdge(context, bottom, {f.left + bl.x, f.bottom - bottom->Height, f.right - br.x, f.bottom},
             {f.left + bl.x, f.bottom - bottom->Height}, f.right - br.x, true);
    TileEdge(context, left, {f.left, f.top + tl.y, f.left + left->Width, f.bottom - bl.y},
             {f.left, f.top + tl.y}, f.bottom - bl.y, false);
    TileEdge(context, right, {f.right - right->Width, f.top + tr.y, f.right, f.bottom - br.y},
             {f.right - right->Width, f.top + tr.y}, f.bottom - br.y, false);
    // The context is shared with whatever is drawn next, so the frame's alpha must not outlast
    // this method.
    context->Alpha = previousAlpha;
}

// ---- Modal panel ----

CCModalPanel::CCModalPanel(const CCRect& rect, uint32_t bitmapId, uint32_t closeMode,
                           CCPageObject* listener, uint16_t groupBits)
    : CCPanel(rect, bitmapId, listener, groupBits), CloseMode(closeMode) {}

CCModalPanel::CCModalPanel(const CCPoint& topLeft, uint32_t bitmapId, uint32_t closeMode,
                           CCPageObject* listener, uint16_t groupBits)
    : CCPanel(topLeft, bitmapId, listener, groupBits), CloseMode(closeMode) {}

CCModalPanel::~CCModalPanel() = default;

bool CCModalPanel::HitTest(const CCPoint& point) {
    return CCPageObject::HitTest(point);
}

// ---- Splash screen ----

CCSplashScreen::CCSplashScreen(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t bitmapId, CCPageObject* listener, uint16_t groupBits)
    : CCModalPanel({left, top, right, bottom}, bitmapId, 2, listener, groupBits) {}

CCSplashScreen::~CCSplashScreen() {
    // This body runs before the base destructors, so the panel parts still exist while the object
    // is destroyed. Deleting null does nothing, so a splash screen without one needs no check.
    delete OwnedObject;
    OwnedObject = nullptr;
}
