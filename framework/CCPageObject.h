#pragma once

#include <cstdint>

#include "base/CCMsg.h"
#include "base/CCProcessTarget.h"
#include "base/CCRect.h"

class CCBitmap;
class CCDrawContext;
class CCFont;
struct CCFontDesc;
class CCPageManager;
class CCPlatform;
class CVSProcess;
class PARAMETER_MANAGER;

// Ids with a meaning of their own: an object that edits no parameter, and one that is always
// disabled.
constexpr uint32_t CCID_NONE = 4096;
constexpr uint32_t CCID_ALWAYS_DISABLED = 4097;

// Enabling and disabling fade at this speed (tenths of a millisecond per alpha step).
constexpr uint32_t CCFADE_ENABLE_SPEED = 20;

// The node of the page tree. Frames are kept in window client coordinates: a child is made with
// a frame relative to its future parent, and AddChild shifts it (with its descendants) by the
// parent's top-left corner. Every call that reads or changes the tree runs under the page
// manager's lock.
class CCPageObject : public CCProcessTarget {
public:
    CCPageObject* Parent = nullptr;
    CCPageObject* FirstChild = nullptr;
    CCPageObject* NextSibling = nullptr;
    CCPageObject* Listener = nullptr;
    CCRect Frame;
    CCRect HitRect;
    uint8_t Captured = 0;
    uint8_t Enabled = 1;
    uint8_t GroupVisible = 1;
    uint8_t Highlighted = 0;
    uint8_t Visible = 1;
    uint8_t HasGroupChildren = 0;
    uint8_t Opaque = 0;
    uint8_t Fading = 0;
    uint16_t GroupBits = 0;
    uint16_t ShownGroups = 0;
    uint32_t Id = CCID_NONE;
    uint8_t Alpha = 255;
    CCFont* Font = nullptr;
    uint32_t TextAlign = 0;
    CCBitmap* Background = nullptr;
    uint8_t DrawDepth = 0;
    uint8_t NormalAlpha = 255;
    uint8_t HighlightAlpha = 255;
    uint8_t DisabledAlpha = 48;
    uint8_t HoverAlpha = 255;
    uint32_t HighlightSpeedOff = 0;
    uint32_t HighlightSpeedOn = 0;
    uint32_t HoverSpeedIn = 0;
    uint32_t HoverSpeedOut = 0;
    uint8_t Overlapped = 0;
    uint8_t CheckOverlap = 0;
    uint8_t NoGroupRecursion = 0;

    CCPageObject();
    CCPageObject(int32_t left, int32_t top, int32_t right, int32_t bottom);
    CCPageObject(int32_t left, int32_t top, int32_t right, int32_t bottom, CCPageObject* listener,
                 uint32_t id, uint16_t groupBits);
    CCPageObject(const CCPageObject&) = delete;
    CCPageObject& operator=(const CCPageObject&) = delete;

    // Takes the object out of its parent, deletes its children and releases its background.
    ~CCPageObject() override;

    // The virtual operations, in their slot order.
    virtual void OnMoved() {}
    virtual void OnChildAdded(CCPageObject* child) { (void)child; }
    virtual bool OnMessage(CCMsg* message) {
        (void)message;
        return false;
    }
    virtual bool OnMouse(CCMouseMsg* message) {
        (void)message;
        return false;
    }
    virtual void SetEnabled(bool enabled, uint8_t alpha);
    virtual void OnEnabledChanged(bool enabled) { (void)enabled; }
    virtual void SetVisible(bool visible);
    virtual void OnGroupVisibilityChanged(bool visible) { (void)visible; }
    virtual bool HitTest(const CCPoint& point);
    void Invalidate(bool selfOnly) override;
    // Asks for the whole tree to be drawn again over that part of the window, as Invalidate
    // asks for it over the object's frame.
    void InvalidateArea(const CCRect& area);
    virtual void Draw(CCDrawContext* context) { (void)context; }
    virtual void DrawObject(CCDrawContext* context, CCPageObject* object);
    virtual uint16_t SetGroups(uint16_t set, uint16_t clear);
    virtual uint32_t GetCursor(const CCPoint& point) {
        (void)point;
        return 0;
    }
    virtual CCFont* GetFont() { return Font; }

    // Tree.
    void AddChild(CCPageObject* child);
    CCPageObject* DetachChild(CCPageObject* object);
    void RemoveChild(CCPageObject* object);
    void OffsetObject(CCPageObject* object, int32_t dx, int32_t dy);
    void SetRect(const CCRect& rect);
    void SetHitInsets(int32_t dl, int32_t dt, int32_t dr, int32_t db);
    CCPageObject* FindChildById(uint32_t id, bool recursive);
    bool FindIf(bool (*predicate)(void* context, CCPageObject* object), void* context);
    void BindToProcess(CVSProcess* process, uint32_t count) override;
    void UpdateOverlapFlags();
    bool IsOverlapped() const;
    void SetCheckOverlap(bool check) { CheckOverlap = check ? 1 : 0; }
    CCPageManager* GetManager();
    CCPlatform* GetPlatform();
    CVSProcess* GetProcess();
    PARAMETER_MANAGER* GetParameterManager();
    CCPoint ToLocal(int32_t x, int32_t y) const { return {x - Frame.left, y - Frame.top}; }
    void SetCapture(bool capture);
    void SetFont(CCFont* font) { Font = font; }
    void SetFontFromDescriptor(const CCFontDesc& descriptor, const uint8_t* fontData,
                               uint32_t dataSize);
    void SetDisabledAlpha(uint8_t alpha) { DisabledAlpha = alpha; }
    void SetFading(bool fading);
    // True when this object is the given one or lies below it.
    bool IsWithin(const CCPageObject* ancestor) const;

    // Delivery.
    bool Receive(CCMsg* message) override;
    bool DispatchToTree(CCMsg* message);
    bool SendToParents(CCMsg* message);
    bool SendToListener(CCMsg* message);

    // Groups (tabs).
    void SelectGroups(uint16_t state, uint16_t changedMask);
    void SetGroupVisible(bool flag);

    // Drawing.
    void DrawTree(CCDrawContext* context, bool withChildren);
    void DrawWithAncestors(CCDrawContext* context, CCPageObject* object, bool skipObject);
    void HoverFade(bool entering);

    // The rest of the framework's offering.
    void ClearFont() { Font = nullptr; }
    uint32_t CountChildren() const;
    CCPageObject* GetRoot();
    CCPoint LocalToWindow(int32_t x, int32_t y) const;
    void SetEnabledLeaves(bool enabled, uint8_t alpha);
    bool IsHighlightSettled() const;
    void SetAlpha(uint8_t alpha);
    void SetEnabledFlag(bool enabled);
    void SetNormalAlpha(uint8_t alpha);
    void SetVisibleById(uint32_t id, bool visible);
    void PropagateFlags();
    void DrawBehind(CCDrawContext* context);
    void SetHighlightedTree(bool highlighted);
    void SetHighlightAlpha(uint8_t alpha, uint32_t speedOn, uint32_t speedOff);
    void SetAlphaLevels(uint8_t normal, uint8_t hover, uint32_t speedIn, uint32_t speedOut);
    void SetHighlighted(bool highlighted);
    void FadeTo(uint8_t alpha, uint32_t speed);
    void CentreOn(const CCPoint& point);
    void MoveTo(const CCPoint& point);
    void CentreChild(CCPageObject* object);
    void MoveBy(int32_t dx, int32_t dy);

protected:
    bool IsShown() const { return Visible && GroupVisible; }
    // Offers the message to each child's tree in turn, until one takes it.
    bool DispatchToChildren(CCMsg* message);
    // Ends a running fade of this object alone, before its alpha is set directly: a fade that
    // went on would put back the alpha it was heading for.
    void EndOwnFade();

private:
    void UnlinkFromParent();
};
