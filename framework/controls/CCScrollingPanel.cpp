/*
 * Implements a list of rows that scrolls inside its frame, the two scroll bars beside it, and the
 * rows themselves. The list holds the scroll offsets, which run from 0 down to minus the largest
 * scroll, while a bar shows the same distance as a positive position. Arrows, drags and the wheel
 * end in MoveContent, which shifts the children and then reports the new position to the bars, so
 * a bar never moves its own thumb. Adding, deleting or moving anything leads to RecomputeExtent,
 * which measures the content and sets the bars' ranges. Row presses, edits and check buttons
 * become messages to the parents.
 */
#include "framework/controls/CCListBoxItem.h"
#include "framework/controls/CCScroller.h"
#include "framework/controls/CCScrollingPanel.h"
#include "framework/controls/CCTableRowContainer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCEditCtrl.h"
#include "framework/CCFont.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCOnOffButton.h"

namespace {

constexpr CCColour TrackColour{192, 192, 192, 255};
// Taken off both sides across the bar: for a bar from 100 to 115 the track's edges are 100 + 7 and
// 115 - 1 - 7, both 107.
constexpr int32_t TrackInset = 7;
constexpr int32_t ThumbInset = 2;

// Gives -1, 0 or 1, so the caller keeps the direction and drops the size.
int32_t Sign(int32_t value) {
    return (value > 0) - (value < 0);
}

// Wheel notches of a delta, at least one.
int32_t Notches(int32_t delta) {
    // A delta of 240 gives 2; one of 60 divides to 0 and is raised to 1, so that a small turn
    // still scrolls.
    return std::max(1, std::abs(delta) / 120);
}

} // namespace

// ---- Scroll bar ----

CCScroller::CCScroller(uint32_t id, const CCRect& rect, uint16_t range, bool vertical,
                       CCScrollingPanel* owner)
    : CControl(id, rect, 0, 0, 0, nullptr, 0), ScrollRange(range), Vertical(vertical ? 1 : 0),
      Owner(owner) {
    // Both id tables are ordered first arrow, second arrow, thumb.
    const uint32_t* ids = vertical ? ArrowIdsVertical : ArrowIdsHorizontal;
    FirstArrow = CCCachedBitmap(ids[0]);
    SecondArrow = CCCachedBitmap(ids[1]);
    Thumb = CCCachedBitmap(ids[2]);
    // Needs the bitmaps loaded, because the arrow rectangles and the travel come from their sizes.
    LayOut();
}

// Ends a running repetition and has the list drop its pointer, so that neither a timer nor the
// list refers to a deleted bar. A list that is itself being destroyed sets Owner to null first,
// which skips the call back.
CCScroller::~CCScroller() {
    StopRepeat();
    if (Owner)
        Owner->ForgetScroller(this);
    CCReleaseBackground(FirstArrow);
    CCReleaseBackground(SecondArrow);
    CCReleaseBackground(Thumb);
}

// A bitmap that is not there counts as 0 by 0. The travel is what the arrows and the thumb leave
// free: a bar 200 high with arrows of 15 and a thumb of 20 leaves 200 - 15 - 15 - 20 = 150.
void CCScroller::LayOut() {
    const CCPoint first = FirstArrow ? CCPoint{FirstArrow->Width, FirstArrow->Height} : CCPoint{};
    const CCPoint second =
        SecondArrow ? CCPoint{SecondArrow->Width, SecondArrow->Height} : CCPoint{};
    const CCPoint thumb = Thumb ? CCPoint{Thumb->Width, Thumb->Height} : CCPoint{};
    FirstArrowRect = {Frame.left, Frame.top, Frame.left + first.x, Frame.top + first.y};
    int32_t travel = 0;
    if (Vertical) {
        SecondArrowRect = {Frame.left, Frame.bottom - second.y, Frame.left + first.x,
                           Frame.bottom - second.y + first.y};
        travel = Frame.Height() - first.y - second.y - thumb.y;
    } else {
        SecondArrowRect = {Frame.right - second.x, Frame.top, Frame.right - second.x + first.x,
                           Frame.top + first.y};
        travel = Frame.Width() - first.x - second.x - thumb.x;
    }
    // A bar too short for its parts gives a negative travel, which becomes 0 and turns dragging
    // off; the upper limit keeps the value within its 16 bits.
    ThumbTravel = static_cast<int16_t>(std::clamp<int32_t>(travel, 0, INT16_MAX));
}

void CCScroller::FollowOwner() {
    if (!Owner)
        return;
    // The frame is replaced by the wanted one rather than shifted, so calling this twice changes
    // nothing the second time. HitRect moves by the same distance and keeps its size.
    const CCRect want = Owner->BarRect(Vertical != 0);
    const int32_t dx = want.left - Frame.left;
    const int32_t dy = want.top - Frame.top;
    Frame = want;
    HitRect = {HitRect.left + dx, HitRect.top + dy, HitRect.right + dx, HitRect.bottom + dy};
}

void CCScroller::OnMoved() {
    // The bar's place follows from its list's, however often either is told it moved and in
    // whichever order, so that moves never add up.
    FollowOwner();
    // Comes after the frame is set, since the arrow rectangles are derived from it.
    LayOut();
}

void CCScroller::SetScrollRange(uint16_t range) {
    // Stored before the position is checked, because SetScrollPosition limits the position to this
    // range.
    ScrollRange = range;
    SetVisible(range != 0);
    if (Position > range)
        SetScrollPosition(range);
}

// Records and redraws but does not scroll the list. MoveContent calls it after each scroll, so
// calling back into the list from here would go round in a circle.
void CCScroller::SetScrollPosition(uint16_t position) {
    position = std::min(position, ScrollRange);
    if (position == Position)
        return;
    Position = position;
    Invalidate(true);
}

bool CCScroller::HitTest(const CCPoint& point) {
    return RectContainsPoint(Frame, point);
}

void CCScroller::ScrollOneRow(bool towardStart) {
    if (!Owner)
        return;
    // A positive step leads toward the start, because the list's offsets are 0 there and negative
    // further on.
    const int32_t step = towardStart ? 1 : -1;
    if (Vertical)
        Owner->ScrollRows(0, step);
    else
        Owner->ScrollRows(step, 0);
}

void CCScroller::StopRepeat() {
    // With no arrow held this bar has no repetition running, and the timer is left alone.
    if (!FirstHeld && !SecondHeld)
        return;
    FirstHeld = 0;
    SecondHeld = 0;
    if (CCPlatform* platform = GetPlatform())
        platform->KillTimer(CCTIMER_AUTO_REPEAT);
}

// Negative while the pointer is over or before the first arrow; the drag code limits it to the
// thumb's travel.
int32_t CCScroller::AlongBar(const CCPoint& point) const {
    return Vertical ? point.y - FirstArrowRect.bottom : point.x - FirstArrowRect.right;
}

bool CCScroller::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_TIMER || message->Param1 != CCTIMER_AUTO_REPEAT)
        return false;
    // A tick that comes while no arrow is held is left unhandled for others.
    if (!FirstHeld && !SecondHeld)
        return false;
    // A press sets one of the two flags at most, so FirstHeld alone tells the direction.
    ScrollOneRow(FirstHeld != 0);
    return true;
}

bool CCScroller::HandleMouse(CCMouseMsg* message) {
    const CCPoint point{message->X, message->Y};
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN: {
        if (!HitTest(point))
            return false;
        const bool first = RectContainsPoint(FirstArrowRect, point);
        // Where the two rectangles overlap on a very short bar, the first arrow wins.
        const bool second = !first && RectContainsPoint(SecondArrowRect, point);
        // The bar keeps the mouse until the release, also for a held arrow, so that a release
        // outside it still ends the repetition.
        SetCapture(true);
        if (first || second) {
            FirstHeld = first ? 1 : 0;
            SecondHeld = second ? 1 : 0;
            // The first row scrolls at once; the timer's ticks bring the following ones through
            // HandleMessage.
            ScrollOneRow(first);
            if (CCPlatform* platform = GetPlatform())
                platform->SetTimer(CCTIMER_AUTO_REPEAT, CCTIMER_AUTO_REPEAT_MS);
            return true;
        }
        // A press on the track or thumb scrolls nothing yet; the next mouse move does.
        Dragging = 1;
        LastPoint = point;
        return true;
    }
    case CCMSG_MOUSEMOVE: {
        if (!Dragging)
            return false;
        LastPoint = point;
        // A bar with no room for its thumb to travel cannot be dragged.
        if (ThumbTravel <= 0 || !Owner)
            return true;
        // The thumb's start goes to the pointer, wherever the thumb was pressed. With a travel of
        // 150 and a range of 300, a pointer 75 pixels past the first arrow means position 75 * 300
        // / 150 = 150.
        const int64_t along = std::clamp<int64_t>(AlongBar(point), 0, ThumbTravel);
        const auto position = static_cast<int32_t>(along * ScrollRange / ThumbTravel);
        const int32_t difference = position - Position;
        // The sign is turned round because the list's offsets fall as the position grows: from
        // position 100 to 150 the list gets -50. The list then sets Position, so the next move is
        // measured from there.
        if (difference != 0) {
            if (Vertical)
                Owner->ScrollPixels(0, -difference);
            else
                Owner->ScrollPixels(-difference, 0);
        }
        return true;
    }
    case CCMSG_LBUTTONUP: {
        // Read before the flags are cleared, so that a release is reported as handled only when
        // this bar had a press under way.
        const bool active = Dragging || FirstHeld || SecondHeld || Captured;
        Dragging = 0;
        StopRepeat();
        if (Captured)
            SetCapture(false);
        return active;
    }
    case CCMSG_MOUSEWHEEL: {
        if (!HitTest(point))
            return false;
        // The wheel delta is read as signed: a positive one scrolls toward the start, so 240 goes
        // back two rows. A horizontal bar under the pointer scrolls sideways.
        const auto delta = static_cast<int32_t>(message->Param1);
        for (int32_t i = Notches(delta); i > 0; --i)
            ScrollOneRow(delta > 0);
        return true;
    }
    default:
        return false;
    }
}

void CCScroller::DrawContent(CCDrawContext* context) {
    if (!FirstArrow)
        return;
    if (Vertical)
        context->FillRect(CCBrush(TrackColour), {Frame.left + TrackInset, FirstArrowRect.bottom,
                                                 Frame.right - 1 - TrackInset,
                                                 SecondArrowRect.top - 1});
    else
        context->FillRect(CCBrush(TrackColour),
                          {FirstArrowRect.right, Frame.top + TrackInset, SecondArrowRect.left - 1,
                           Frame.bottom - 1 - TrackInset});
    // The inverse of the drag calculation: with travel 150, range 300 and position 100 the thumb
    // lies 50 pixels past the first arrow. A range of 0 is caught first, since it would be a
    // divisor.
    if (Thumb) {
        const int32_t offset =
            ScrollRange == 0
                ? 0
                : static_cast<int32_t>(static_cast<double>(ThumbTravel) / ScrollRange * Position);
        const CCPoint at = Vertical ? CCPoint{Frame.left + ThumbInset, FirstArrowRect.bottom + offset}
                                    : CCPoint{FirstArrowRect.right + offset, Frame.top + ThumbInset};
        // A size of 0 by 0 asks for the whole bitmap.
        context->DrawBitmap(Thumb, at, {0, 0}, {0, 0});
    }
    context->DrawBitmap(FirstArrow, {FirstArrowRect.left, FirstArrowRect.top}, {0, 0}, {0, 0});
    if (SecondArrow)
        context->DrawBitmap(SecondArrow, {SecondArrowRect.left, SecondArrowRect.top}, {0, 0},
                            {0, 0});
}

// ---- Scrolling list ----

CCScrollingPanel::CCScrollingPanel(uint32_t id, const CCRect& rect, uint32_t bitmapId,
                                   CCPageObject* listener, uint16_t groupBits)
    : CCPanel(id, rect, bitmapId, listener, groupBits) {}

CCScrollingPanel::~CCScrollingPanel() {
    // The bars live in the parent; they go with the list they scroll.
    for (CCScroller* bar : {HorizontalBar, VerticalBar}) {
        if (!bar)
            continue;
        // Keeps the bar's destructor from calling ForgetScroller on a list that is being
        // destroyed.
        bar->Owner = nullptr;
        delete bar;
    }
    HorizontalBar = nullptr;
    VerticalBar = nullptr;
}

// Called by a bar's destructor. If the parent deletes a bar before the list, the pointer is null
// by the time the list's destructor runs, and the bar is not deleted twice.
void CCScrollingPanel::ForgetScroller(const CCScroller* bar) {
    if (HorizontalBar == bar)
        HorizontalBar = nullptr;
    if (VerticalBar == bar)
        VerticalBar = nullptr;
}

// In the same coordinates as Frame: a list from (10, 20) to (210, 120) has its vertical bar from
// (210, 20) to (225, 120) and its horizontal one from (10, 120) to (210, 135).
CCRect CCScrollingPanel::BarRect(bool vertical) const {
    if (vertical)
        return {Frame.right, Frame.top, Frame.right + BarThickness, Frame.bottom};
    return {Frame.left, Frame.bottom, Frame.right, Frame.bottom + BarThickness};
}

// Without a parent there is nowhere to put the bars, so they wait for a later move. Once one bar
// exists no new one is made, even if the other has been deleted.
void CCScrollingPanel::PlaceBars() {
    CCPageObject* parent = Parent;
    if (!parent)
        return;
    // The bars are made once; a later move only puts them back beside the list, and a list
    // placed in another container takes them along.
    if (HorizontalBar || VerticalBar) {
        for (CCScroller* bar : {HorizontalBar, VerticalBar}) {
            if (!bar)
                continue;
            // Detached from the old parent before the new one takes it, so that the bar is never a
            // child of two containers.
            if (bar->Parent != parent) {
                if (bar->Parent)
                    bar->Parent->DetachChild(bar);
                parent->AddChild(bar);
            }
            bar->OnMoved();
        }
        return;
    }
    // BarRect counts from the same origin as Frame, while a new child is given a rectangle
    // relative to its parent: with the parent at 50, a bar at 210 is passed as 160.
    const CCPoint origin{parent->Frame.left, parent->Frame.top};
    const auto relative = [&origin](const CCRect& r) {
        return CCRect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    };
    // The range of 0 is a start value; OnMoved calls RecomputeExtent next, which sets the real one
    // and shows or hides the bar.
    HorizontalBar = new CCScroller(HorizontalBarId, relative(BarRect(false)), 0, false, this);
    VerticalBar = new CCScroller(VerticalBarId, relative(BarRect(true)), 0, true, this);
    parent->AddChild(HorizontalBar);
    parent->AddChild(VerticalBar);
}

void CCScrollingPanel::OnMoved() {
    // The bars come first, so that the extent worked out next has bars to report to.
    PlaceBars();
    RecomputeExtent();
}

void CCScrollingPanel::OnChildAdded(CCPageObject* child) {
    (void)child;
    RecomputeExtent();
}

void CCScrollingPanel::RecomputeExtent() {
    // In the content's own coordinates: where the children lie with the list not scrolled.
    CCRect bounds{0, 0, 0, 0};
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        const CCRect& f = child->Frame;
        // Takes out both the list's place and the present scroll. A row at 90 in a list at 20
        // scrolled by -30 lies at 90 - (20 - 30) = 100 in the content.
        const int32_t x = Frame.left + ScrollX;
        const int32_t y = Frame.top + ScrollY;
        RectUnion(bounds, {f.left - x, f.top - y, f.right - x, f.bottom - y});
    }
    ContentBounds = bounds;
    ViewWidth = Frame.Width();
    ViewHeight = Frame.Height();
    // Never below 0, which MoveContent relies on for its limits. Content 500 wide in a view of 200
    // can scroll by 300.
    MaxScrollX = std::max(0, bounds.Width() - ViewWidth);
    MaxScrollY = std::max(0, bounds.Height() - ViewHeight);
    // Content that shrank takes the offsets back with it, rows included.
    MoveContent(std::max(ScrollX, -MaxScrollX), std::max(ScrollY, -MaxScrollY));
    // The offsets were settled above, so the position already fits the new range. A bar holds 16
    // bits, hence the cap at 65535; the list's own limit is not capped.
    if (HorizontalBar)
        HorizontalBar->SetScrollRange(static_cast<uint16_t>(std::min(MaxScrollX, 0xFFFF)));
    if (VerticalBar)
        VerticalBar->SetScrollRange(static_cast<uint16_t>(std::min(MaxScrollY, 0xFFFF)));
    Invalidate(false);
}

// Takes target offsets, not distances, and brings them into the range from minus the largest
// scroll to 0. Callers may therefore overshoot and the list stops at its edge.
void CCScrollingPanel::MoveContent(int32_t newX, int32_t newY) {
    newX = std::clamp(newX, -MaxScrollX, 0);
    newY = std::clamp(newY, -MaxScrollY, 0);
    const int32_t dx = newX - ScrollX;
    const int32_t dy = newY - ScrollY;
    ScrollX = newX;
    ScrollY = newY;
    if (dx != 0 || dy != 0) {
        // Drawing is off while the children move one by one; the previous setting is put back
        // afterwards, so a caller that had switched it off finds it still off.
        CCPageManager* manager = GetManager();
        const uint8_t drawing = manager ? manager->DrawingEnabled : 0;
        if (manager)
            manager->DrawingEnabled = 0;
        for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
            // The children's frames are shifted themselves, so drawing and hit tests need no
            // scroll offset added.
            OffsetObject(child, dx, dy);
            child->OnMoved();
        }
        if (manager)
            manager->DrawingEnabled = drawing;
    }
    // Done even when nothing moved, since a bar ignores a position it already has. An offset of
    // -150 is position 150.
    if (HorizontalBar)
        HorizontalBar->SetScrollPosition(static_cast<uint16_t>(std::min(-ScrollX, 0xFFFF)));
    if (VerticalBar)
        VerticalBar->SetScrollPosition(static_cast<uint16_t>(std::min(-ScrollY, 0xFFFF)));
}

void CCScrollingPanel::ScrollRows(int32_t dx, int32_t dy) {
    // Rows are measured by the first one; an empty list has nothing to scroll.
    if (!FirstChild)
        return;
    // With a first row 16 high, a negative dy moves the content by -16, one row further toward the
    // end, whatever the size of dy.
    ScrollPixels(Sign(dx) * FirstChild->Frame.Width(), Sign(dy) * FirstChild->Frame.Height());
}

void CCScrollingPanel::ScrollPixels(int32_t dx, int32_t dy) {
    MoveContent(ScrollX + dx, ScrollY + dy);
    Invalidate(false);
}

bool CCScrollingPanel::OnMouse(CCMouseMsg* message) {
    if (!IsShown() || !Enabled)
        return false;
    const CCPoint point{message->X, message->Y};
    if (!RectContainsPoint(Frame, point))
        return false;
    if (message->Code == CCMSG_LBUTTONDOWN) {
        // The list keeps the mouse so that the Delete key reaches it; the press goes on to the
        // row under it.
        SetCapture(true);
        return false;
    }
    if (message->Code == CCMSG_MOUSEWHEEL) {
        const auto delta = static_cast<int32_t>(message->Param1);
        // The wheel scrolls vertically by RowHeight per notch, not by the measured height of the
        // first row as the bars' arrows do.
        for (int32_t i = Notches(delta); i > 0; --i)
            ScrollPixels(0, delta > 0 ? RowHeight : -RowHeight);
        return true;
    }
    return false;
}

void CCScrollingPanel::SendRowMessage(uint16_t code, CCPageObject* row) {
    // The message lives on the stack and carries a bare pointer to the row, so both are meant for
    // use during the call.
    CCMsg message(code, static_cast<uint32_t>(ControlId), static_cast<void*>(row));
    message.Source = this;
    SendToParents(&message);
}

// Looks at table rows alone; a selected plain list row is not found here. False means nothing was
// deleted: no selection, no platform to ask, or the answer no.
bool CCScrollingPanel::DeleteSelectedAfterQuestion() {
    CCTableRowContainer* selected = nullptr;
    for (CCPageObject* child = FirstChild; child && !selected; child = child->NextSibling)
        if (auto* row = dynamic_cast<CCTableRowContainer*>(child); row && row->Selected)
            selected = row;
    if (!selected)
        return false;
    CCPlatform* platform = GetPlatform();
    if (!platform || !platform->AskYesNo(CCDeleteRowQuestion))
        return false;
    return DeleteRow(selected->RowId);
}

bool CCScrollingPanel::HandleMessage(CCMsg* message) {
    if (message->Code == CCMSG_KEYDOWN) {
        // Captured is set by a press inside the list, so the key is ignored until the list has
        // been clicked.
        if (!Captured || message->Param1 != CCKEY_DELETE)
            return false;
        // The key counts as handled even if no row was selected or the user declined.
        DeleteSelectedAfterQuestion();
        return true;
    }
    if (message->Code != CCMSG_VALUE_CHANGED)
        return false;
    // Value changes from other controls, or from buttons outside this list, are not taken.
    auto* button = dynamic_cast<CCOnOffButton*>(message->Source);
    if (!button || !button->IsWithin(this))
        return false;
    if (TableForm) {
        // The check button's id equals its row's number, which LayOutRows keeps up to date, so the
        // receiver learns the row without searching for it.
        CCRowCheck check{static_cast<uint32_t>(button->ControlId), button->Value == 1};
        CCMsg checked(CCMSG_TABLE_ROW_CHECKED, static_cast<uint32_t>(ControlId),
                      static_cast<void*>(&check));
        checked.Source = this;
        SendToParents(&checked);
        return true;
    }
    // Outside the table form the button's message goes on unchanged, to the listener if there is
    // one and otherwise to the parents.
    if (Listener)
        return SendToListener(message);
    return SendToParents(message);
}

void CCScrollingPanel::DrawContent(CCDrawContext* context) {
    if (!Background)
        return;
    const int32_t width = std::min(Frame.Width(), Background->Width);
    const int32_t height = std::min(Frame.Height(), Background->Height);
    // A width of 0 would mean the whole bitmap to the drawing call.
    if (width > 0 && height > 0)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {width, height});
}

uint32_t CCScrollingPanel::RowCount() const {
    // Other children add 0, so the result is also the index the next appended row gets.
    uint32_t count = 0;
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        count += dynamic_cast<CCListBoxItem*>(child) || dynamic_cast<CCTableRowContainer*>(child);
    return count;
}

CCRect CCScrollingPanel::RowRect(uint32_t index, int32_t left) const {
    // Relative to the list, with the scroll included so that a row added to a scrolled list lands
    // in line. Row 3 at height 16 and scroll -20 runs from 28 to 44.
    const int32_t top = ScrollY + static_cast<int32_t>(index) * RowHeight;
    return {left, top, Frame.Width(), top + RowHeight};
}

CCListBoxItem* CCScrollingPanel::AppendRow(const char* text, bool notify) {
    // Counted before the row is added, which makes it the index of the new row.
    const uint32_t index = RowCount();
    auto* row = new CCListBoxItem(index, RowRect(index, 0), this, text, false);
    row->SetFontFromDescriptor(RowFont, nullptr, 0);
    AddChild(row);
    if (notify)
        SendRowMessage(CCMSG_LIST_ROW_ADDED, row);
    return row;
}

CCTableRowContainer* CCScrollingPanel::AppendTableRow(const char* text, bool checked,
                                                     bool editable, bool notify) {
    const uint32_t index = RowCount();
    const CCRect rect = RowRect(index, 0);
    auto* row = new CCTableRowContainer(static_cast<uint16_t>(index), rect);
    // Centres the check button: in a row of 16 a button of 10 starts at 3 and ends at 13.
    const int32_t checkTop = (RowHeight - CheckWidth) / 2;
    auto* check =
        new CCOnOffButton(index, CCRect{0, checkTop, CheckWidth, checkTop + CheckWidth},
                          CheckBitmapId, ButtonMode::Toggle, checked ? 1 : 0, false, this, 0);
    row->AddChild(check);
    // Starts at 13, clear of the check button that ends at 10, and shares the row's index as its
    // id.
    auto* item = new CCListBoxItem(index, {TableTextIndent, 0, rect.Width(), RowHeight}, this,
                                   text, editable);
    item->SetFontFromDescriptor(RowFont, nullptr, 0);
    row->AddChild(item);
    // Set before the row goes in, so that its check button already reports in the table form.
    TableForm = 1;
    AddChild(row);
    if (notify)
        SendRowMessage(CCMSG_LIST_ROW_ADDED, row);
    return row;
}

CCTableRowContainer* CCScrollingPanel::AppendCellRow(const char* const* texts, uint32_t count,
                                                    bool notify) {
    const uint32_t index = RowCount();
    const CCRect rect = RowRect(index, 0);
    auto* row = new CCTableRowContainer(static_cast<uint16_t>(index), rect);
    // A count of 0 is raised to 1 so that the width below is not divided by 0; the row then has no
    // cells.
    const int32_t cells = static_cast<int32_t>(std::max<uint32_t>(count, 1));
    // Whole pixels only: 200 divided among 3 cells gives 66 each, and the last 2 pixels stay
    // empty.
    const int32_t width = rect.Width() / cells;
    // Null texts give a row without cells.
    for (uint32_t i = 0; texts && i < count; ++i) {
        const int32_t left = static_cast<int32_t>(i) * width;
        auto* cell = new CCListBoxItem(index, {left, 0, left + width, RowHeight}, this, texts[i],
                                       false);
        cell->SetFontFromDescriptor(RowFont, nullptr, 0);
        row->AddChild(cell);
    }
    AddChild(row);
    if (notify)
        SendRowMessage(CCMSG_LIST_ROW_ADDED, row);
    return row;
}

bool CCScrollingPanel::DeleteRow(uint32_t number) {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        auto* item = dynamic_cast<CCListBoxItem*>(child);
        auto* table = dynamic_cast<CCTableRowContainer*>(child);
        if ((item && item->RowIndex == number) || (table && table->RowId == number)) {
            // The loop has to end here, because the deleted child can no longer lead to its
            // sibling.
            delete child;
            if (SelectedRow == number)
                SelectedRow = NoRow;
            // Closes the gap and renumbers the rows, so numbers held from before the deletion may
            // now mean another row.
            LayOutRows();
            return true;
        }
    }
    return false;
}

// Puts the rows one below another in child order and makes their numbers match that order again.
// Children that are not rows are passed over and use up no number.
void CCScrollingPanel::LayOutRows() {
    uint32_t index = 0;
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        auto* item = dynamic_cast<CCListBoxItem*>(child);
        auto* table = dynamic_cast<CCTableRowContainer*>(child);
        if (!item && !table)
            continue;
        // Unlike RowRect this includes the list's own place: row 2 in a list at 20, scrolled by
        // -10 with height 16, goes to 20 - 10 + 32 = 42.
        const int32_t top = Frame.top + ScrollY + static_cast<int32_t>(index) * RowHeight;
        OffsetObject(child, 0, top - child->Frame.top);
        child->OnMoved();
        if (item) {
            item->RowIndex = static_cast<uint8_t>(index);
            item->ControlId = static_cast<int32_t>(index);
        } else {
            table->RowId = static_cast<uint16_t>(index);
            // The check button and the cells take the row's new number as well, since the check
            // report names its row by the button's id.
            for (CCPageObject* part = table->FirstChild; part; part = part->NextSibling)
                if (auto* control = dynamic_cast<CControl*>(part))
                    control->ControlId = static_cast<int32_t>(index);
        }
        ++index;
    }
    // Fewer rows may mean less to scroll, so the extent and the offsets are worked out again.
    RecomputeExtent();
}

void CCScrollingPanel::SelectRow(uint32_t index, bool notify) {
    // Deselects the others in the same pass. All items get notify, but SetSelected sends a message
    // just for the one being selected.
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        if (auto* item = dynamic_cast<CCListBoxItem*>(child))
            item->SetSelected(item->RowIndex == index, notify);
    SelectedRow = index;
}

// Rows are compared by pointer, so a null row clears the selection.
void CCScrollingPanel::SelectTableRow(CCTableRowContainer* row, bool notify) {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        auto* table = dynamic_cast<CCTableRowContainer*>(child);
        if (!table)
            continue;
        const bool selected = table == row;
        table->Selected = selected ? 1 : 0;
        // Each cell is marked, so that the row is highlighted across. With notify, each cell of
        // the chosen row sends its own message: three cells, three messages.
        for (CCPageObject* part = table->FirstChild; part; part = part->NextSibling)
            if (auto* item = dynamic_cast<CCListBoxItem*>(part))
                item->SetSelected(selected, selected && notify);
    }
    SelectedRow = row ? row->RowId : NoRow;
}

void CCScrollingPanel::Clear() {
    // Deleting a child takes it out of the list, which moves FirstChild on and ends the loop.
    while (FirstChild)
        delete FirstChild;
    SelectedRow = NoRow;
    // Set directly, since there are no children left for MoveContent to shift.
    ScrollX = 0;
    ScrollY = 0;
    for (CCScroller* bar : {HorizontalBar, VerticalBar}) {
        if (!bar)
            continue;
        bar->SetScrollPosition(0);
        bar->SetScrollRange(0);
    }
    RecomputeExtent();
}

void CCScrollingPanel::SaveScrollPosition() {
    // Stored as a positive distance and capped at 65534, because 65535 marks that nothing is
    // saved.
    SavedX = static_cast<uint16_t>(std::min(-ScrollX, 0xFFFE));
    SavedY = static_cast<uint16_t>(std::min(-ScrollY, 0xFFFE));
}

void CCScrollingPanel::RestoreScrollPosition() {
    if (SavedX == NoSavedPosition || SavedY == NoSavedPosition)
        return;
    // MoveContent limits the offsets to the present content, so a list that became shorter ends at
    // its last possible position.
    MoveContent(-SavedX, -SavedY);
    // A saved position is used once; another call does nothing until the next save.
    SavedX = NoSavedPosition;
    SavedY = NoSavedPosition;
    Invalidate(false);
}

// ---- Row ----

CCListBoxItem::CCListBoxItem(uint32_t id, const CCRect& rect, CCScrollingPanel* list,
                             const char* text, bool editable)
    : CCTextCtrl(id, rect, 0, nullptr, 0), List(list), Editable(editable ? 1 : 0),
      RowIndex(static_cast<uint8_t>(id)) {
    TextAlign = TextAlignLeft;
    // A null text becomes an empty one.
    SetText(text ? text : "", false);
}

CCListBoxItem::~CCListBoxItem() = default;

// Redraws on a change only, but with notify it sends the message even for a row that was already
// selected, so a second click is reported too.
void CCListBoxItem::SetSelected(bool selected, bool notify) {
    const uint8_t value = selected ? 1 : 0;
    const bool changed = value != Selected;
    Selected = value;
    if (changed)
        Invalidate(true);
    if (selected && notify) {
        CCMsg message(CCMSG_LIST_ROW_SELECTED, List ? static_cast<uint32_t>(List->ControlId) : 0,
                      static_cast<void*>(this));
        message.Source = this;
        SendToParents(&message);
    }
}

// Rows scrolled partly out keep their full frame, so the list's frame is tested as well; otherwise
// a press outside the list could hit a hidden part.
bool CCListBoxItem::InsideListAndRow(const CCPoint& point) const {
    return List && RectContainsPoint(List->Frame, point) && RectContainsPoint(Frame, point);
}

bool CCListBoxItem::HitTest(const CCPoint& point) {
    return InsideListAndRow(point);
}

uint32_t CCListBoxItem::GetCursor(const CCPoint& point) {
    return RectContainsPoint(Frame, point) ? CCCURSOR_TEXT : 0;
}

void CCListBoxItem::OnDoubleClick(const CCPoint& point) {
    if (!Editable || !InsideListAndRow(point))
        return;
    // Opens the editor over the row's own frame. The result comes back to HandleMessage as a
    // committed edit carrying this row's id.
    CCEditCtrl::Open(static_cast<uint32_t>(ControlId), Frame.left, Frame.top, Frame.right,
                     Frame.bottom, this, Text, static_cast<uint16_t>(MaxLength), false);
}

bool CCListBoxItem::HandleMessage(CCMsg* message) {
    // The id must match, so an edit made for another control is not taken as this row's text.
    if (message->Code == CCMSG_EDIT_COMMITTED && message->Param1 == static_cast<uint32_t>(ControlId)) {
        // A row's text is its own: it goes to no parameter, the list hears of it.
        SetText(static_cast<const char*>(message->Pointer), true);
        CCMsg edited(CCMSG_LIST_ROW_EDITED, List ? static_cast<uint32_t>(List->ControlId) : 0,
                     static_cast<void*>(this));
        edited.Source = this;
        SendToParents(&edited);
        return true;
    }
    // Stopped before the base class sees it, so that a parameter's value does not replace the
    // row's text.
    if (message->Code == CCMSG_PARAMETER_UPDATE)
        return false;
    return CCTextCtrl::HandleMessage(message);
}

// Receives the press because the list's OnMouse returns false for it.
bool CCListBoxItem::HandleMouse(CCMouseMsg* message) {
    if (message->Code != CCMSG_LBUTTONDOWN || !Enabled || !IsShown() || !List)
        return false;
    if (!InsideListAndRow({message->X, message->Y}))
        return false;
    // A cell inside a table row selects the whole row; a plain row selects itself by its number.
    if (auto* table = dynamic_cast<CCTableRowContainer*>(Parent))
        List->SelectTableRow(table, true);
    else
        List->SelectRow(RowIndex, true);
    return true;
}

void CCListBoxItem::DrawContent(CCDrawContext* context) {
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    // Drawn after the background and before the text, so the highlight covers the one and leaves
    // the other readable.
    if (Selected)
        context->FillRect(CCBrush(SelectedColour),
                          {Frame.left, Frame.top, Frame.right - 1, Frame.bottom - 1});
    // Without a font the text is left out.
    if (CCFont* font = GetFont())
        context->DrawString(font, Text, Frame, static_cast<int32_t>(TextAlign));
}

// ---- Table row ----

CCTableRowContainer::CCTableRowContainer(uint16_t rowId, const CCRect& rect)
    : CCPanel(rect, 0, nullptr, 0), RowId(rowId) {}

CCTableRowContainer::~CCTableRowContainer() = default;
