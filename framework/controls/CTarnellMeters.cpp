/*
 * Two meters that draw parameter values held elsewhere and let the user drag handles to change
 * them. Neither stores a dragged value itself: a mouse step reads the current value from the
 * parameter manager, adds a small step, clamps it to 0 to 1 and sends it up the parents as
 * CCMSG_VALUE_CHANGED, then asks for a redraw. Drawing reads the parameters back and also records
 * where the handles lie, so the hit tests in GetCursor and HandleMouse work on the positions last
 * drawn. A drag runs from button down on a handle, with mouse captured and cursor hidden, until
 * EndDrag.
 */
#include "framework/controls/CTarnellMeters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCSlider.h"
#include "model/PARAMETER_MANAGER.h"

namespace {

// Gives null for id 0 or when there is no bitmap cache, so every use of a result has to allow for
// a missing image.
CCBitmap* Bitmap(uint32_t id) {
    CCBitmapCache* cache = GetBitmapCache();
    return id != 0 && cache ? cache->GetBitmap(id, false) : nullptr;
}

// A drag step of the handles: coarse beyond a few pixels, fine otherwise, in the direction
// of the move.
float DragStep(int32_t moved) {
    // The step depends on the distance since the last move, not in proportion to it: 3 pixels give
    // 0.01, 4 pixels give 0.03, and -5 pixels give -0.03. The handle therefore does not follow the
    // pointer exactly.
    const float size = std::abs(moved) > CTarnellThresholdCMeter::CoarseBeyond
                           ? CTarnellThresholdCMeter::CoarseStep
                           : CTarnellThresholdCMeter::FineStep;
    return moved > 0 ? size : -size;
}

// Reports a new value of another parameter as that parameter's own control would.
void SendParameterValue(CCPageObject* from, int32_t parameter, float value) {
    // The message carries the other parameter's id in place of this control's own, so a receiver
    // cannot tell it from a change made by that parameter's control.
    CCMsg message(CCMSG_VALUE_CHANGED, static_cast<uint32_t>(parameter), 0u, value, from);
    from->SendToParents(&message);
}

// Rows from y0 to y1 (exclusive) of a bitmap laid over the scale, each pixel in its place.
void DrawRows(CCDrawContext* context, const CCBitmap* bitmap, const CCRect& scale, int32_t y0,
              int32_t y1) {
    // Clipping to the scale keeps out-of-range rows harmless to the source offset below: a
    // Threshold still at -1000 puts the line far above the scale, and it is cut to the scale's
    // top.
    y0 = std::max(y0, scale.top);
    y1 = std::min(y1, scale.bottom);
    if (!bitmap || y1 <= y0 || scale.Width() <= 0)
        return;
    // The source row is the distance from the scale's top, so the image stays fixed while the
    // visible part grows or shrinks. With the scale's top at 50, rows 80 to 100 come from rows 30
    // to 50 of the bitmap.
    context->DrawBitmap(bitmap, {scale.left, y0}, {0, y0 - scale.top}, {scale.Width(), y1 - y0});
}

} // namespace

// ---- Threshold meter ----

CTarnellThresholdCMeter::CTarnellThresholdCMeter(
    uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
    int32_t thresholdParameter, int32_t switchParameter, uint32_t firstBarId,
    uint32_t secondBarId, uint32_t handleId, int32_t min, int32_t max, int32_t value,
    CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, min, max, value, listener, groupBits),
      ThresholdParameter(thresholdParameter), SwitchParameter(switchParameter),
      FirstBar(Bitmap(firstBarId)), SecondBar(Bitmap(secondBarId)), Handle(Bitmap(handleId)) {
    // The empty ValueChange stores this starting level without telling the listener or redrawing;
    // it takes the place of the value handed to the base.
    SetValue(25, {});
    // Needs the bitmaps loaded above, since the scale takes its position and size from them.
    CTarnellThresholdCMeter::OnMoved();
}

CTarnellThresholdCMeter::~CTarnellThresholdCMeter() {
    // A meter destroyed in the middle of a drag would otherwise leave the cursor hidden.
    if (Captured)
        ShowCursorAgain();
    CCReleaseBackground(FirstBar);
    CCReleaseBackground(SecondBar);
    CCReleaseBackground(Handle);
}

int32_t CTarnellThresholdCMeter::HandleHeight() const {
    return Handle ? Handle->Height : 0;
}

void CTarnellThresholdCMeter::OnMoved() {
    const int32_t handleWidth = Handle ? Handle->Width : 0;
    ScaleRect.left = Frame.left + handleWidth / 4 + 2;
    // Half a handle of room above the scale lets the handle be centred on the topmost row without
    // leaving the frame: with a height of 20 the scale starts 10 below the frame's top, and a
    // threshold of 0 draws the handle at the frame's top.
    ScaleRect.top = Frame.top + HandleHeight() / 2;
    // The second image sets the size of the scale; without it the scale is empty and DrawRows
    // draws nothing.
    ScaleRect.right = ScaleRect.left + (SecondBar ? SecondBar->Width : 0);
    ScaleRect.bottom = ScaleRect.top + (SecondBar ? SecondBar->Height : 0);
    ScaleHeight = static_cast<float>(ScaleRect.Height());
}

float CTarnellThresholdCMeter::ModelThreshold() {
    PARAMETER_MANAGER* parameters = GetParameterManager();
    // Without a parameter manager the last threshold held here serves instead. Before any was
    // received that is -1000, which SendThreshold clamps to 0.
    return parameters ? parameters->GetValue(ThresholdParameter) : Threshold;
}

void CTarnellThresholdCMeter::SendThreshold(float threshold) {
    // The message goes out before the redraw is requested. Threshold is not set here: it changes
    // through HandleMessage or when DrawContent next reads the model.
    SendParameterValue(this, ThresholdParameter, std::clamp(threshold, 0.0f, 1.0f));
    Invalidate(false);
}

void CTarnellThresholdCMeter::EndDrag() {
    if (!Captured)
        return;
    // The pointer is placed at HandleRect, the handle's last drawn position, because the hidden
    // pointer and the handle have moved by different amounts during the drag.
    SetCapture(false);
    if (CCPlatform* platform = GetPlatform())
        platform->ShowCursorAtClient(Frame.left + 4, HandleRect.top + 4);
    else
        ShowCursorAgain();
}

void CTarnellThresholdCMeter::OnEnabledChanged(bool enabled) {
    // A disabled meter sees no release, so a drag running now ends here.
    if (!enabled)
        EndDrag();
}

uint32_t CTarnellThresholdCMeter::GetCursor(const CCPoint& point) {
    return Captured || RectContainsPoint(HandleRect, point) ? CCCURSOR_SIZE_NS : 0;
}

bool CTarnellThresholdCMeter::HandleMessage(CCMsg* message) {
    if (!Enabled)
        return false;
    if (message->Code == CCMSG_PARAMETER_UPDATE) {
        // Param2 carries the new level for the bar, which is this control's own value; the
        // threshold does not come with this message.
        SetValue(static_cast<int32_t>(message->Param2), {.Redraw = message->Redraw != 0});
        // A threshold changed in the model needs a redraw even when the message asks for none.
        // DrawContent then loads the new value, as Reload is normally 1.
        if (ModelThreshold() != Threshold)
            Invalidate(false);
        return true;
    }
    if (message->Code != CCMSG_VALUE_CHANGED)
        return false;
    if (message->Param1 == static_cast<uint32_t>(ThresholdParameter))
        Threshold = message->Value;
    else if (message->Param1 == static_cast<uint32_t>(SwitchParameter))
        SwitchLow = message->Value < 0.5f ? 1 : 0;
    else
        return false;
    // The next draw shows the value the message carries; the model may not hold it yet.
    Reload = 0;
    Invalidate(false);
    // The values have been taken over, but the message is still reported as not handled.
    return false;
}

bool CTarnellThresholdCMeter::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    const CCPoint point{message->X, message->Y};
    const CCPoint local = ToLocal(point.x, point.y);
    switch (message->Code) {
    case CCMSG_MOUSEWHEEL:
        if (!RectContainsPoint(Frame, point))
            return false;
        // Param1 is unsigned, so the cast is what makes a backward turn negative. Near the end of
        // the range SendThreshold cuts the step: 0.995 plus 0.01 becomes 1.
        SendThreshold(ModelThreshold() +
                      (static_cast<int32_t>(message->Param1) > 0 ? WheelStep : -WheelStep));
        return true;
    case CCMSG_LBUTTONDOWN:
        if (!RectContainsPoint(Frame, point))
            return false;
        LastDragPoint = local;
        if (RectContainsPoint(HandleRect, point)) {
            SetCapture(true);
            HideCursor(message->ScreenX, message->ScreenY);
        }
        // A press anywhere in the frame counts as handled, but only one on the handle starts a
        // drag.
        return true;
    case CCMSG_MOUSEMOVE:
        if (!Captured || local == LastDragPoint)
            return false;
        SendThreshold(ModelThreshold() + DragStep(local.y - LastDragPoint.y));
        LastDragPoint = local;
        return true;
    case CCMSG_LBUTTONUP:
        if (!Captured)
            return false;
        EndDrag();
        return true;
    default:
        return false;
    }
}

void CTarnellThresholdCMeter::DrawContent(CCDrawContext* context) {
    if (!Enabled)
        return;
    PARAMETER_MANAGER* parameters = GetParameterManager();
    if (Reload && parameters) {
        Threshold = parameters->GetValue(ThresholdParameter);
        SwitchLow = parameters->GetValue(SwitchParameter) < 0.5f ? 1 : 0;
    }
    // Skipping the model lasts for one draw only; from the next one on, the parameter manager is
    // read again.
    Reload = 1;
    const int32_t half = HandleHeight() / 2;
    // The threshold runs downwards: 0 is the scale's top and 1 its bottom. With a height of 100
    // and a threshold of 0.25, the line lies 75 rows above the bottom. Dragging down therefore
    // raises the threshold.
    const int32_t lineY = ScaleRect.bottom - static_cast<int32_t>((1.0f - Threshold) * ScaleHeight);
    HandleRect = {Frame.left, lineY - half, Frame.right, lineY + half};
    // Value becomes a double before Min is subtracted, so the difference cannot overflow an
    // integer. Range is never 0. A Value of 25 with Min 0 and Range 100 gives 0.25.
    const float level = static_cast<float>((static_cast<double>(Value) - Min) / Range);
    const int32_t levelY = ScaleRect.bottom - static_cast<int32_t>(level * ScaleHeight);
    // Level is measured from the bottom and the threshold from the top, hence the comparison with
    // 1 - Threshold. For a height of 100, threshold 0.25 and level 0.9, the standing bar shows the
    // first image for the lowest 75 rows and the second for the 15 above them.
    const bool belowLine = level < 1.0f - Threshold;
    if (SwitchLow) {
        // Standing on the scale's bottom: the part above the threshold line in the second image.
        if (belowLine) {
            DrawRows(context, FirstBar, ScaleRect, levelY, ScaleRect.bottom);
        } else {
            DrawRows(context, FirstBar, ScaleRect, lineY, ScaleRect.bottom);
            DrawRows(context, SecondBar, ScaleRect, levelY, lineY);
        }
    } else if (level > 1.0f - Threshold) {
        // Hanging from the scale's top: the part below the line in the second image.
        DrawRows(context, FirstBar, ScaleRect, ScaleRect.top, levelY);
    } else {
        DrawRows(context, FirstBar, ScaleRect, ScaleRect.top, lineY);
        DrawRows(context, SecondBar, ScaleRect, lineY, levelY);
    }
    if (Handle)
        context->DrawBitmap(Handle, {Frame.left, lineY - half}, {0, 0}, {0, 0});
}

// ---- Filter frequency meter ----

CTarnellFilterFreqMeter::CTarnellFilterFreqMeter(uint32_t id, int32_t left, int32_t top,
                                                 int32_t right, int32_t bottom,
                                                 const uint32_t* bitmapIds,
                                                 int32_t firstParameter, int32_t secondParameter,
                                                 CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, 0, 0, 0, listener, groupBits),
      Parameters{firstParameter, secondParameter},
      LargeLayout(bitmapIds && bitmapIds[0] > LargeLayoutFrom ? 1 : 0) {
    // A null array leaves all images empty and selects the small layout; otherwise it must hold
    // PartCount ids in the order of Part.
    for (size_t i = 0; bitmapIds && i < Bitmaps.size(); ++i)
        Bitmaps[i] = Bitmap(bitmapIds[i]);
    CTarnellFilterFreqMeter::OnMoved();
}

CTarnellFilterFreqMeter::~CTarnellFilterFreqMeter() {
    if (Captured)
        ShowCursorAgain();
    for (CCBitmap*& bitmap : Bitmaps) {
        CCReleaseBackground(bitmap);
        bitmap = nullptr;
    }
}

void CTarnellFilterFreqMeter::OnMoved() {
    const CCBitmap* scale = Bitmaps[PartScale];
    const CCBitmap* handle = Bitmaps[PartFirstHandle];
    if (LargeLayout) {
        ScaleRect.left = Frame.left + (handle ? handle->Width : 0);
        ScaleRect.top = Frame.top + (handle ? handle->Height : 0) / 2 - 3;
    } else {
        ScaleRect.left = Frame.left + 5;
        ScaleRect.top = Frame.top + 5;
    }
    ScaleRect.right = ScaleRect.left + (scale ? scale->Width : 0);
    ScaleRect.bottom = ScaleRect.top + (scale ? scale->Height : 0);
    ScaleWidth = static_cast<float>(ScaleRect.Width());
}

int32_t CTarnellFilterFreqMeter::HandleShift(int32_t handle) const {
    if (LargeLayout)
        return handle == 1 ? 8 : 10;
    return handle == 1 ? 4 : 6;
}

void CTarnellFilterFreqMeter::UpdateOffsets() {
    PARAMETER_MANAGER* parameters = GetParameterManager();
    const float a = parameters ? parameters->GetValue(Parameters[0]) : 0.0f;
    const float b = parameters ? parameters->GetValue(Parameters[1]) : 0.0f;
    if (LargeLayout) {
        // The handles have different travels, and the second starts further right. In the large
        // layout two values of 0.5 give offsets of 72 and 104, so the band is 32 pixels wide; in
        // the small one they give 48 and 69.
        HandleOffsets[0] = static_cast<int32_t>(a * 144);
        HandleOffsets[1] = static_cast<int32_t>(b * 136 + 36);
    } else {
        HandleOffsets[0] = static_cast<int32_t>(a * 96);
        HandleOffsets[1] = static_cast<int32_t>(b * 90 + 24);
    }
}

int32_t CTarnellFilterFreqMeter::HandleAt(int32_t x, int32_t y) const {
    // The whole height of the frame counts, not just the handle's image. The point is in the same
    // coordinates as Frame, not local ones.
    if (y < Frame.top || y >= Frame.bottom)
        return 0;
    for (int32_t handle = 1; handle <= 2; ++handle) {
        const CCBitmap* image = Bitmaps[handle == 1 ? PartFirstHandle : PartSecondHandle];
        const int32_t from = ScaleRect.left + HandleOffsets[handle - 1] - HandleShift(handle);
        if (x >= from && x < from + (image ? image->Width : 0))
            return handle;
    }
    return 0;
}

void CTarnellFilterFreqMeter::EndDrag() {
    if (!Captured)
        return;
    // The offset has to be read before DraggedHandle is cleared below.
    const int32_t offset = DraggedHandle != 0 ? HandleOffsets[DraggedHandle - 1] : 0;
    if (CCPlatform* platform = GetPlatform())
        platform->ShowCursorAtClient(Frame.left + offset, Frame.top + 4);
    else
        ShowCursorAgain();
    DraggedHandle = 0;
    SetCapture(false);
}

void CTarnellFilterFreqMeter::OnEnabledChanged(bool enabled) {
    // HandleMouse ignores everything while disabled, so the button release that normally ends a
    // drag would be missed.
    if (!enabled)
        EndDrag();
}

uint32_t CTarnellFilterFreqMeter::GetCursor(const CCPoint& point) {
    return Captured || HandleAt(point.x, point.y) != 0 ? CCCURSOR_SIZE_WE : 0;
}

bool CTarnellFilterFreqMeter::HandleMessage(CCMsg* message) {
    // The message's contents are not needed, since DrawContent reads both parameters afresh.
    if (message->Code == CCMSG_PARAMETER_UPDATE)
        Invalidate(false);
    return false;
}

bool CTarnellFilterFreqMeter::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    const CCPoint point{message->X, message->Y};
    const CCPoint local = ToLocal(point.x, point.y);
    switch (message->Code) {
    case CCMSG_MOUSEWHEEL:
        // The wheel changes nothing here, but is reported as handled while over the meter.
        return RectContainsPoint(Frame, point);
    case CCMSG_LBUTTONDOWN: {
        LastDragPoint = local;
        const int32_t handle = HandleAt(point.x, point.y);
        if (handle == 0)
            return false;
        HideCursor(message->ScreenX, message->ScreenY);
        DraggedHandle = handle;
        SetCapture(true);
        return true;
    }
    case CCMSG_MOUSEMOVE: {
        // Only horizontal movement counts: DragStep turns a distance of 0 into a negative step, so
        // a purely vertical move must stop here.
        if (!Captured || DraggedHandle == 0 || local.x == LastDragPoint.x)
            return false;
        const int32_t parameter = Parameters[DraggedHandle - 1];
        PARAMETER_MANAGER* parameters = GetParameterManager();
        const float value = parameters ? parameters->GetValue(parameter) : 0.0f;
        // The step is added to the model's current value, so movement builds up only as the
        // receivers store what is sent. Nothing holds one handle back from passing the other.
        SendParameterValue(this, parameter,
                           std::clamp(value + DragStep(local.x - LastDragPoint.x), 0.0f, 1.0f));
        Invalidate(false);
        LastDragPoint = local;
        return true;
    }
    case CCMSG_LBUTTONUP:
        if (!Captured)
            return false;
        EndDrag();
        return true;
    default:
        return false;
    }
}

void CTarnellFilterFreqMeter::DrawContent(CCDrawContext* context) {
    // Must come first: the band and handles below, and HandleAt until the next draw, all use these
    // offsets.
    UpdateOffsets();
    const CCBitmap* scale = Bitmaps[PartScale];
    if (scale)
        context->DrawBitmap(scale, {ScaleRect.left, ScaleRect.top}, {0, 0}, {0, 0});
    // Handles that meet or cross leave no band between them.
    const int32_t bandWidth = HandleOffsets[1] - HandleOffsets[0];
    // The band image is laid out over the full scale and only the piece between the handles is
    // copied. Offsets of 72 and 104 copy columns 72 to 104 to the same place on the scale.
    if (const CCBitmap* band = Bitmaps[PartBand]; band && bandWidth > 0)
        context->DrawBitmap(band, {ScaleRect.left + HandleOffsets[0], ScaleRect.top},
                            {HandleOffsets[0], 0}, {bandWidth, ScaleRect.Height()});
    for (int32_t handle = 1; handle <= 2; ++handle)
        if (const CCBitmap* image = Bitmaps[handle == 1 ? PartFirstHandle : PartSecondHandle])
            context->DrawBitmap(image,
                                {ScaleRect.left + HandleOffsets[handle - 1] - HandleShift(handle),
                                 Frame.top},
                                {0, 0}, {0, 0});
}
