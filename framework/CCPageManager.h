#pragma once

#include <cstdint>
#include <vector>

#include "base/CCCriticalSection.h"
#include "framework/CCFadeThread.h"
#include "framework/CCPageObject.h"
#include "framework/CCPlatform.h"
#include "platform/Event.h"

class CCEditCtrl;

// Hover timer: one-shot, since its id is below the first repeating one.
constexpr uint32_t CCTIMER_HOVER = 256;
constexpr uint32_t CCTIMER_HOVER_MS = 400;

// What the page manager needs of a modal panel beyond a page object: the close mode that decides
// which presses it claims and which close it (0: an unhandled press inside, 1: a press outside,
// 2: both, 3: never by a press). A modal panel derives from it besides its page-object base.
class CCModalBehaviour {
public:
    virtual ~CCModalBehaviour() = default;
    virtual uint32_t GetCloseMode() const = 0;
};

// The root of a page tree bound to one window: routes the host's messages into the tree, keeps
// the mouse capture, the hovered object and the one modal panel, turns redraw requests into
// drawing into the off-screen context and copies what was drawn to the screen, and owns the
// lock that guards the whole tree and the fade engine.
//
// The fade thread calls CopyToScreen: a host ends it (StopFades, then Fader.Shutdown) in its own
// destructor, before its back buffer and its CopyToScreen go.
class CCPageManager : public CCPageObject, public CCPlatformHost {
public:
    platform::WindowId Window = platform::NoWindow;
    CCCriticalSection Lock;
    CCFadeThread Fader;
    CCPageObject* Capture = nullptr;
    CCPageObject* Hover = nullptr;
    CCPageObject* PreviousHover = nullptr;
    CCPageObject* Modal = nullptr;
    CCEditCtrl* EditControl = nullptr;
    CCPlatform* Platform = nullptr;
    CVSProcess* Process = nullptr;
    uint8_t WindowReady = 0;
    CCDrawContext* Context = nullptr;
    uint8_t PendingValid = 0;
    CCRect Pending;
    uint16_t DeferCount = 0;
    uint8_t DrawingEnabled = 0;
    // While drawing is held, redraw requests only collect their area in Held; the tree is
    // drawn over it once when the outermost hold ends.
    uint16_t HoldCount = 0;
    uint8_t HeldValid = 0;
    CCRect Held;

    CCPageManager();
    CCPageManager(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Stops the fade thread first, then deletes the tree, then the platform helper, so that
    // nothing the thread or a child's destructor reaches is gone before it.
    ~CCPageManager() override;

    bool OnMessage(CCMsg* message) override;
    void Invalidate(bool selfOnly) override;
    void DrawObject(CCDrawContext* context, CCPageObject* object) override;

    // The entry for every message from the host, which holds Lock around the call.
    bool DispatchMessage(CCMsg* message) override;
    // The host copies that rectangle of its off-screen context to the window. It runs on the
    // window thread or on the fade thread, always under Lock, and must not wait for the window
    // thread.
    virtual void CopyToScreen(const CCRect& rect) = 0;
    virtual bool HandleMessage(CCMsg* message);

    // Shows the panel as the modal one (null closes it), deleting the one shown before. While a
    // nested loop runs, the change waits until that loop has returned and the handler that
    // opened it has finished, since that handler may belong to the panel that would go.
    void SetModal(CCPageObject* panel);
    uint32_t GetModalCloseMode() const;
    void SetHover(CCPageObject* object);
    void InvalidateObject(CCPageObject* object, bool selfOnly);
    void RedrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, CCPageObject* object);
    void FlushRect(const CCRect& rect);
    void BeginDeferRedraw();
    void EndDeferRedraw();
    void FlushDeferredRedraw();
    // For updates that change many controls at once (the pedal's values reaching the page):
    // each control's redraw waits, and the area they cover is drawn once at the end.
    void HoldDrawing();
    void ReleaseDrawing();
    void Forget(CCPageObject* object);
    void CloseEditControl();
    // Takes an editor that has closed (or never opened) for deletion at the next safe point.
    void RetireEditControl(CCEditCtrl* editor);
    void StopFades();
    void FadeObject(CCPageObject* object, uint8_t alpha, uint32_t speed, uint16_t code);

    platform::WindowId GetPlatformWindow() const override { return Window; }
    void EnterNestedLoop() override;
    void LeaveNestedLoop() override;
    bool InNestedLoop() const { return NestedLoopDepth > 0; }
    // The window lost the mouse capture other than by a release: the object that holds the
    // page's capture gets its release now, so that a drag ends and a hidden cursor comes back.
    void OnCaptureLost();

    // The window procedure: turns one event of the window into the framework's messages, under
    // Lock. A left press goes first to the hit probe; a press no object claims goes to
    // OnUnclaimedPress. A paint copies the rectangle to the screen, the whole page for an empty
    // one.
    void DispatchPlatformEvent(const platform::Event& event);

protected:
    // A left press outside every object. The editor moves its main window with it.
    virtual void OnUnclaimedPress(const platform::Event&) {}
    // Whether the wheel may turn anything yet.
    virtual bool AcceptsWheel() const { return true; }

private:
    void OnLeftPress(const platform::Event& event);
    void OnWheel(const platform::Event& event);
    void ForgetOne(CCPageObject* object);
    void ForgetSubtree(CCPageObject* object);
    // Deletes an in-place editor that has closed, once nothing of it is still running.
    void ReapEditControl();
    CCRect ClipToBuffer(const CCRect& rect) const;
    // Takes the mouse from the object that holds it, telling it with a release, so that a drag
    // ends (and a hidden cursor comes back) before a modal panel takes the input.
    void ReleaseCapture();
    bool RouteMessage(CCMsg* message);
    bool DispatchMessageOnce(CCMsg* message);

    // Editors that closed while their own code was still running, deleted at the next safe point.
    std::vector<CCEditCtrl*> RetiredEditors;
    // Nesting of DrawObject; the modal panel is drawn once, by the outermost call.
    int DrawNesting = 0;
    bool ModalDrawn = false;
    // The release a capture holder is given when it loses the mouse: at a point outside every
    // object, with the screen point where the mouse was last.
    static constexpr int32_t OutsidePoint = -32768;
    CCPoint LastMouseScreen;
    CCPageObject* ReleasingHolder = nullptr;

    void ApplyModal(CCPageObject* panel);
    // Carries out a modal change that waited, once no nested loop and no dispatch runs.
    void ApplyDeferredModal();
    int NestedLoopDepth = 0;
    int DispatchDepth = 0;
    bool ModalChangeDeferred = false;
    CCPageObject* DeferredModal = nullptr;
};
