#include "framework/CCPageManager.h"

#include <algorithm>
#include <limits>

#include "framework/CCDrawAdapter.h"
#include "framework/CCEditCtrl.h"
#include "framework/CCPlatform.h"
#include "framework/CCProcessLink.h"

CCPageManager::CCPageManager() : Fader(&Lock), Platform(new CCPlatform(this)) {}

CCPageManager::CCPageManager(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : CCPageObject(left, top, right, bottom), Fader(&Lock), Platform(new CCPlatform(this)) {}

CCPageManager::~CCPageManager() {
    // The fade thread draws the tree and calls the host: it ends before any of that goes.
    Fader.Shutdown();
    // A panel that waited to be shown never entered the tree.
    if (DeferredModal && DeferredModal != Modal && !DeferredModal->Parent)
        delete DeferredModal;
    DeferredModal = nullptr;
    while (FirstChild)
        delete FirstChild;
    if (EditControl) {
        RetireEditControl(EditControl);
        EditControl = nullptr;
    }
    while (!RetiredEditors.empty()) {
        CCEditCtrl* editor = RetiredEditors.back();
        RetiredEditors.pop_back();
        delete editor;
    }
    // Children may still reach the platform helper from their destructors.
    delete Platform;
    Platform = nullptr;
    CCReleaseBackground(Background);
    Background = nullptr;
}

// ---- Messages ----

bool CCPageManager::OnMessage(CCMsg* message) {
    BeginDeferRedraw();
    const bool result = HandleMessage(message);
    EndDeferRedraw();
    return result;
}

bool CCPageManager::HandleMessage(CCMsg* message) {
    if (message->Code == CCMSG_INVALIDATE) {
        if (CCPageObject* source = message->Source) {
            // An area that was named is drawn with the whole tree; else the source's frame.
            if (const auto* area = static_cast<const CCRect*>(message->Pointer))
                RedrawRect(area->left, area->top, area->right, area->bottom, nullptr);
            else
                RedrawRect(source->Frame.left, source->Frame.top, source->Frame.right,
                           source->Frame.bottom, message->SelfOnly ? source : nullptr);
        }
        return true;
    }
    if (message->Code == CCMSG_TIMER && message->Param1 == CCTIMER_HOVER) {
        CCMsg hover(CCMSG_HOVER, Hover, false);
        hover.SelfOnly = 0;
        if (FirstChild)
            FirstChild->DispatchToTree(&hover);
        return true;
    }
    return false;
}

void CCPageManager::Invalidate(bool selfOnly) {
    if (!WindowReady)
        return;
    CCMsg message(CCMSG_INVALIDATE, this, selfOnly);
    OnMessage(&message);
}

void CCPageManager::InvalidateObject(CCPageObject* object, bool selfOnly) {
    if (!WindowReady || !object)
        return;
    CCMsg message(CCMSG_INVALIDATE, object, selfOnly);
    OnMessage(&message);
}

bool CCPageManager::RouteMessage(CCMsg* message) {
    auto* mouse = dynamic_cast<CCMouseMsg*>(message);
    if (Modal) {
        if (!mouse)
            return false;
        // An object of the panel that holds the mouse (a knob being dragged) follows it
        // anywhere, as it would without a modal panel.
        if (Capture && Capture->IsWithin(Modal) && message->Code != CCMSG_HITPROBE &&
            Capture->Receive(message))
            return false;
        const uint32_t mode = GetModalCloseMode();
        const CCPoint point{mouse->X, mouse->Y};
        if (message->Code == CCMSG_HITPROBE && (mode == 1 || mode == 2)) {
            message->Source = Modal;
        } else if (message->Code == CCMSG_LBUTTONUP) {
            // A release outside still reaches the object that got the press, so that nothing
            // keeps its pressed state or a hidden cursor.
            Modal->DispatchToTree(message);
        } else if (Modal->HitTest(point)) {
            if (!Modal->DispatchToTree(message) && message->Code == CCMSG_LBUTTONDOWN &&
                (mode == 0 || mode == 2))
                SetModal(nullptr);
        } else if (message->Code == CCMSG_LBUTTONDOWN) {
            SetModal(nullptr);
        }
        return false;
    }
    if (mouse && Capture) {
        if (Capture->Receive(message))
            return false;
    }
    return DispatchToChildren(message);
}

bool CCPageManager::DispatchMessage(CCMsg* message) {
    ++DispatchDepth;
    const bool result = DispatchMessageOnce(message);
    --DispatchDepth;
    ApplyDeferredModal();
    return result;
}

bool CCPageManager::DispatchMessageOnce(CCMsg* message) {
    ReapEditControl();
    if (Receive(message))
        return true;
    auto* mouse = dynamic_cast<CCMouseMsg*>(message);
    if (mouse && message->Code != CCMSG_HITPROBE && message->Code != CCMSG_MOUSEWHEEL)
        LastMouseScreen = {mouse->ScreenX, mouse->ScreenY};
    const bool move = message->Code == CCMSG_MOUSEMOVE;
    if (move) {
        PreviousHover = Hover;
        Hover = nullptr;
    }
    try {
        if (RouteMessage(message))
            return true;
    } catch (...) {
        // A handler that throws ends this message's routing; hover and cursor still follow.
    }
    if (move && Hover != PreviousHover) {
        if (PreviousHover)
            PreviousHover->HoverFade(false);
        if (Hover)
            Hover->HoverFade(true);
        if (!Hover && PreviousHover && Platform)
            Platform->SetTimer(CCTIMER_HOVER, CCTIMER_HOVER_MS);
    }
    if (mouse && Enabled) {
        CCPageObject* target = Hover ? Hover : this;
        SetCursorById(target->GetCursor({mouse->X, mouse->Y}));
    }
    return false;
}

// ---- Modal panel, hover, capture ----

uint32_t CCPageManager::GetModalCloseMode() const {
    if (auto* behaviour = dynamic_cast<CCModalBehaviour*>(Modal))
        return behaviour->GetCloseMode();
    return 3;
}

void CCPageManager::ReleaseCapture() {
    CCPageObject* holder = Capture;
    if (!holder)
        return;
    // The slot is emptied first, so that a release handler that opens a modal panel itself does
    // not come back here for the same holder.
    Capture = nullptr;
    ReleasingHolder = holder;
    // The release lies outside every object, so that a button takes it as a press let go
    // elsewhere rather than as a click.
    CCMouseMsg release;
    release.Code = CCMSG_LBUTTONUP;
    release.X = OutsidePoint;
    release.Y = OutsidePoint;
    release.ScreenX = LastMouseScreen.x;
    release.ScreenY = LastMouseScreen.y;
    holder->Receive(&release);
    // Unless the release handler let go itself, or took the holder out of the tree.
    if (ReleasingHolder && holder->Captured)
        holder->SetCapture(false);
    ReleasingHolder = nullptr;
}

void CCPageManager::SetModal(CCPageObject* panel) {
    if (NestedLoopDepth > 0) {
        // A panel asked for earlier that never showed goes, as it would have gone had it shown.
        if (ModalChangeDeferred && DeferredModal && DeferredModal != panel &&
            DeferredModal != Modal && !DeferredModal->Parent)
            delete DeferredModal;
        DeferredModal = panel;
        ModalChangeDeferred = true;
        return;
    }
    ApplyModal(panel);
}

void CCPageManager::ApplyDeferredModal() {
    if (!ModalChangeDeferred || NestedLoopDepth > 0 || DispatchDepth > 0)
        return;
    CCPageObject* panel = DeferredModal;
    ModalChangeDeferred = false;
    DeferredModal = nullptr;
    ApplyModal(panel);
}

void CCPageManager::EnterNestedLoop() {
    ++NestedLoopDepth;
}

void CCPageManager::LeaveNestedLoop() {
    if (NestedLoopDepth > 0)
        --NestedLoopDepth;
    ApplyDeferredModal();
}

void CCPageManager::OnCaptureLost() {
    ReleaseCapture();
}

void CCPageManager::ApplyModal(CCPageObject* panel) {
    ReleaseCapture();
    Hover = nullptr;
    Capture = nullptr;
    PreviousHover = nullptr;
    if (Modal && Modal != panel) {
        CCPageObject* old = Modal;
        delete old; // its destructor takes it out of the tree and clears the slot
        Modal = nullptr;
        CCMsg closed(CCMSG_MODAL_CLOSED);
        DispatchMessage(&closed);
    }
    if (panel && panel != Modal) {
        Modal = panel;
        AddChild(panel);
    }
    Invalidate(false);
}

void CCPageManager::SetHover(CCPageObject* object) {
    if (object && !object->Enabled)
        return;
    Hover = object;
    if (Hover != PreviousHover && Platform)
        Platform->SetTimer(CCTIMER_HOVER, CCTIMER_HOVER_MS);
}

// ---- Redraw ----

void CCPageManager::DrawObject(CCDrawContext* context, CCPageObject* object) {
    if (!DrawingEnabled || !context)
        return;
    CCAutoLock lock(Lock);
    if (DrawNesting == 0)
        ModalDrawn = false;
    ++DrawNesting;
    CCPageObject::DrawObject(context, object);
    // The modal panel lies over everything: it is drawn last and once. A redraw of one of its
    // own objects already drew it as their ancestor.
    if (Modal && !ModalDrawn && (!object || !object->IsWithin(Modal))) {
        ModalDrawn = true;
        Modal->DrawTree(context, true);
    }
    --DrawNesting;
}

CCRect CCPageManager::ClipToBuffer(const CCRect& rect) const {
    if (!Context)
        return {};
    return RectIntersect(rect, CCDrawAdapter(Context).Bounds());
}

void CCPageManager::RedrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               CCPageObject* object) {
    CCAutoLock lock(Lock);
    if (!Context || !DrawingEnabled)
        return;
    const CCRect rect = object ? object->Frame : CCRect{left, top, right, bottom};
    if (HoldCount > 0) {
        const CCRect clipped = ClipToBuffer(rect);
        if (!clipped.IsEmpty()) {
            if (!HeldValid)
                Held = clipped;
            else
                RectUnion(Held, clipped);
            HeldValid = 1;
        }
        return;
    }
    CCDrawAdapter draw(Context);
    draw.PushClip();
    draw.IntersectClip(rect);
    DrawObject(Context, object);
    FlushRect(rect);
    draw.PopClip();
}

void CCPageManager::FlushRect(const CCRect& rect) {
    // Only what lies on the back buffer can be copied; an empty rectangle would only widen the
    // pending area.
    const CCRect clipped = ClipToBuffer(rect);
    if (clipped.IsEmpty())
        return;
    if (DeferCount == 0) {
        CopyToScreen(clipped);
        return;
    }
    if (!PendingValid)
        Pending = clipped;
    else
        RectUnion(Pending, clipped);
    PendingValid = 1;
}

void CCPageManager::BeginDeferRedraw() {
    CCAutoLock lock(Lock);
    if (DeferCount == std::numeric_limits<uint16_t>::max())
        return;
    if (DeferCount == 0)
        PendingValid = 0;
    ++DeferCount;
}

void CCPageManager::EndDeferRedraw() {
    CCAutoLock lock(Lock);
    // An unbalanced end must not wrap the count, or nothing would reach the screen again.
    if (DeferCount == 0)
        return;
    --DeferCount;
    if (DeferCount == 0 && PendingValid)
        FlushRect(Pending);
}

void CCPageManager::FlushDeferredRedraw() {
    CCAutoLock lock(Lock);
    if (!PendingValid)
        return;
    const uint16_t depth = DeferCount;
    DeferCount = 0;
    FlushRect(Pending);
    DeferCount = depth;
    PendingValid = 0;
}

void CCPageManager::HoldDrawing() {
    CCAutoLock lock(Lock);
    if (HoldCount == std::numeric_limits<uint16_t>::max())
        return;
    ++HoldCount;
}

void CCPageManager::ReleaseDrawing() {
    CCAutoLock lock(Lock);
    if (HoldCount == 0 || --HoldCount > 0 || !HeldValid)
        return;
    HeldValid = 0;
    // The whole tree over the area, as any control drawn alone there would have left it.
    RedrawRect(Held.left, Held.top, Held.right, Held.bottom, nullptr);
}

// ---- Leaving the tree ----

void CCPageManager::ForgetOne(CCPageObject* object) {
    Fader.RemoveRecord(object);
    if (ReleasingHolder == object)
        ReleasingHolder = nullptr;
    if (Capture == object)
        Capture = nullptr;
    if (Hover == object)
        Hover = nullptr;
    if (PreviousHover == object)
        PreviousHover = nullptr;
    if (Modal == object)
        Modal = nullptr;
    if (Process)
        CCUnbindControl(Process, object->Id, object);
}

void CCPageManager::ForgetSubtree(CCPageObject* object) {
    ForgetOne(object);
    for (CCPageObject* child = object->FirstChild; child; child = child->NextSibling)
        ForgetSubtree(child);
}

void CCPageManager::Forget(CCPageObject* object) {
    if (!object)
        return;
    ForgetSubtree(object);
    // An editor whose field leaves the tree closes without a word to it: the field may be on
    // its way out of memory.
    if (EditControl && EditControl->GetOwner() && EditControl->GetOwner()->IsWithin(object)) {
        CCEditCtrl* editor = EditControl;
        EditControl = nullptr;
        RetireEditControl(editor);
        editor->DetachOwner();
        editor->CloseNoCommit();
    }
    for (CCEditCtrl* editor : RetiredEditors) {
        if (editor->GetOwner() && editor->GetOwner()->IsWithin(object))
            editor->DetachOwner();
    }
}

void CCPageManager::CloseEditControl() {
    if (EditControl) {
        // Out of the slot before it closes: the owner's handlers that its close runs may come
        // back here, or dispatch messages, and must find it retired already.
        CCEditCtrl* editor = EditControl;
        EditControl = nullptr;
        RetireEditControl(editor);
        editor->Close();
    }
    ReapEditControl();
}

void CCPageManager::RetireEditControl(CCEditCtrl* editor) {
    if (editor &&
        std::find(RetiredEditors.begin(), RetiredEditors.end(), editor) == RetiredEditors.end())
        RetiredEditors.push_back(editor);
}

void CCPageManager::ReapEditControl() {
    if (EditControl && EditControl->IsClosed()) {
        RetireEditControl(EditControl);
        EditControl = nullptr;
    }
    // One at a time, each out of the list before it goes: its destructor may reach a handler
    // that dispatches, and so comes back here.
    for (;;) {
        auto it = std::find_if(RetiredEditors.begin(), RetiredEditors.end(),
                               [](const CCEditCtrl* editor) { return !editor->IsBusy(); });
        if (it == RetiredEditors.end())
            break;
        CCEditCtrl* editor = *it;
        RetiredEditors.erase(it);
        delete editor;
    }
}

// ---- Fades ----

void CCPageManager::StopFades() {
    CCAutoLock lock(Lock);
    Fader.SetSuspended(true);
    Fader.Clear();
}

void CCPageManager::FadeObject(CCPageObject* object, uint8_t alpha, uint32_t speed, uint16_t code) {
    if (!object)
        return;
    if (WindowReady && object->Visible && object->GroupVisible) {
        Fader.Start(object, alpha, speed, code);
        return;
    }
    // An immediate change ends a running fade, which would otherwise put back its own target.
    Fader.RemoveRecord(object);
    object->Alpha = alpha;
    object->Invalidate(true);
    if (code != 0) {
        CCMsg done(code);
        object->DispatchToTree(&done);
    }
}
