/*
 * Builds the node of a page tree: an intrusive list of children under a parent, with frames held
 * in window coordinates. Messages run down the tree parent first, up through the parents, or along
 * the listener chain, until a handler returns true. Redraw requests travel up from the object, and
 * drawing comes back down with clip and alpha accumulated along the way. An object reaches
 * capture, fades and process bindings through the manager at its root, so in a detached tree these
 * steps are skipped. Nothing here takes the manager's Lock, so code that changes or walks an
 * attached tree must hold it already.
 */
#include "framework/CCPageObject.h"

#include "framework/CCDrawAdapter.h"
#include "framework/CCPageManager.h"
#include "framework/CCProcessLink.h"

CCPageObject::CCPageObject() : Font(CCDefaultPageFont()) {}

CCPageObject::CCPageObject(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : Frame{left, top, right, bottom}, Font(CCDefaultPageFont()) {}

CCPageObject::CCPageObject(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           CCPageObject* listener, uint32_t id, uint16_t groupBits)
    : Listener(listener), Frame{left, top, right, bottom}, GroupBits(groupBits), Id(id),
      Font(CCDefaultPageFont()) {
    // This id fixes the object as disabled for good: SetEnabled and SetEnabledFlag both refuse to
    // change it, so its dimmed alpha is set here.
    if (id == CCID_ALWAYS_DISABLED) {
        Enabled = 0;
        Alpha = 48;
    }
}

CCPageObject::~CCPageObject() {
    // The manager forgets the object (fade records, capture, hover, modal slot, editor, process
    // bindings) before it goes. The object is dying, so it is only unlinked: shifting it back
    // and hiding it would run its descendants' handlers for nothing.
    if (Parent) {
        if (CCPageManager* manager = GetManager())
            manager->Forget(this);
        // Kept because UnlinkFromParent clears Parent, and the overlap flags can only be
        // recomputed once this object is out of the list.
        CCPageObject* parent = Parent;
        UnlinkFromParent();
        parent->UpdateOverlapFlags();
    }
    while (FirstChild)
        delete FirstChild; // each child's destructor takes it out of this list
    CCReleaseBackground(Background);
    Background = nullptr;
}

void CCPageObject::UnlinkFromParent() {
    if (!Parent)
        return;
    // Walking the address of each link rather than the nodes lets the first child and a later one
    // be unlinked by the same assignment.
    CCPageObject** link = &Parent->FirstChild;
    while (*link && *link != this)
        link = &(*link)->NextSibling;
    if (*link)
        *link = NextSibling;
    Parent = nullptr;
    NextSibling = nullptr;
}

// ---- Tree ----

void CCPageObject::AddChild(CCPageObject* child) {
    // The child must not be in another list: its NextSibling is overwritten, which would cut off
    // the siblings behind it there. From here on the parent's destructor deletes it.
    if (!child)
        return;
    // Marks that SelectGroups has work here. The bits are read at this moment; SetGroups on a
    // child already added does not set this flag.
    if (child->GroupBits != 0)
        HasGroupChildren = 1;
    // The child goes to the end of the list, so it is drawn after its siblings, on top of them,
    // and is offered messages after them.
    CCPageObject** link = &FirstChild;
    while (*link)
        link = &(*link)->NextSibling;
    *link = child;
    child->NextSibling = nullptr;
    child->Parent = this;
    // A child arrives with its frame relative to the parent and leaves here in window coordinates:
    // left 10 in a parent whose left is 100 becomes 110.
    OffsetObject(child, Frame.left, Frame.top);
    UpdateOverlapFlags();
    // The child is already linked, so the handlers it runs can reach the manager. Under a detached
    // parent there is no manager and nothing is bound at this point.
    if (CCPageManager* manager = GetManager()) {
        if (manager->Process)
            CCBindSubtree(manager->Process, child);
    }
    // Shows the whole subtree, so anything hidden before the add has to be hidden again after it.
    child->SetVisible(true);
    // OffsetObject reports the move to the descendants only, so the child itself is told here.
    child->OnMoved();
    OnChildAdded(child);
}

// Searches depth first through all levels and returns the object, or null if it is not below this
// one. It is not deleted: ownership passes to the caller.
CCPageObject* CCPageObject::DetachChild(CCPageObject* object) {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        if (child == object) {
            // Detached objects are forgotten too: one deleted later while detached would leave
            // its fade record, capture or binding pointing at freed memory.
            if (CCPageManager* manager = GetManager())
                manager->Forget(object);
            // The direct parent may lie deeper than this object, and unlinking clears the pointer
            // to it, yet its corner and its overlap flags are still needed.
            CCPageObject* parent = object->Parent;
            object->UnlinkFromParent();
            // Undoes the shift made by AddChild (110 back to 10 under a parent at 100), so the
            // object can be added to another parent at the same relative place.
            OffsetObject(object, -parent->Frame.left, -parent->Frame.top);
            object->SetVisible(false);
            parent->UpdateOverlapFlags();
            return object;
        }
        if (CCPageObject* found = child->DetachChild(object))
            return found;
    }
    return nullptr;
}

// Takes the object out without deleting it; as the result of DetachChild is dropped, the caller
// must still hold the pointer.
void CCPageObject::RemoveChild(CCPageObject* object) {
    if (!object)
        return;
    // The manager forgets the object as it is detached.
    DetachChild(object);
}

// Moves the object and its whole subtree, since every frame is in window coordinates. Each
// descendant gets OnMoved after its own children have moved; the object passed in does not, and no
// redraw is requested.
void CCPageObject::OffsetObject(CCPageObject* object, int32_t dx, int32_t dy) {
    if (!object)
        return;
    object->Frame.left += dx;
    object->Frame.right += dx;
    object->Frame.top += dy;
    object->Frame.bottom += dy;
    // An unset hit rectangle shifts on both sides alike, so its left still equals its right and
    // HitTest goes on using the frame.
    object->HitRect.left += dx;
    object->HitRect.right += dx;
    object->HitRect.top += dy;
    object->HitRect.bottom += dy;
    for (CCPageObject* child = object->FirstChild; child; child = child->NextSibling) {
        OffsetObject(child, dx, dy);
        child->OnMoved();
    }
}

// Descendants follow the top left corner but are not resized. From left 10, right 50 to left 20,
// right 80, they shift by 10, and the assignment then widens this frame from 20..60 to 20..80.
// HitRect is shifted with the corner but keeps its size.
void CCPageObject::SetRect(const CCRect& rect) {
    if (rect.left != Frame.left || rect.top != Frame.top)
        OffsetObject(this, rect.left - Frame.left, rect.top - Frame.top);
    Frame = rect;
}

// The values are added to the edges, so shrinking takes positive dl and dt but negative dr and db:
// a frame from 100 to 200 with dl 5 and dr -5 is hit from 105 to 195. They apply to the frame as
// it is now, so set its size first.
void CCPageObject::SetHitInsets(int32_t dl, int32_t dt, int32_t dr, int32_t db) {
    HitRect = {Frame.left + dl, Frame.top + dt, Frame.right + dr, Frame.bottom + db};
}

// Looks below this object, never at itself. With duplicate ids the first in list order wins, an
// object's own subtree coming before its next sibling.
CCPageObject* CCPageObject::FindChildById(uint32_t id, bool recursive) {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        if (child->Id == id)
            return child;
        if (recursive) {
            if (CCPageObject* found = child->FindChildById(id, true))
                return found;
        }
    }
    return nullptr;
}

// Stops at the first object the predicate accepts. One it turns down must stay in the tree,
// because the walk continues from it.
bool CCPageObject::FindIf(bool (*predicate)(void*, CCPageObject*), void* context) {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        if (predicate(context, child))
            return true;
        if (child->FindIf(predicate, context))
            return true;
    }
    return false;
}

void CCPageObject::BindToProcess(CVSProcess* process, uint32_t count) {
    // Ids from count upwards are not bound, but the children of such an object are still visited.
    if (Id < count)
        CCBindControl(process, Id, this);
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->BindToProcess(process, count);
}

// Compares every pair of direct children, after clearing the old flags so that a sibling that has
// left no longer counts. Hidden children count as well.
void CCPageObject::UpdateOverlapFlags() {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->Overlapped = 0;
    for (CCPageObject* a = FirstChild; a; a = a->NextSibling) {
        for (CCPageObject* b = a->NextSibling; b; b = b->NextSibling) {
            // The comparisons are strict, so frames that only touch do not overlap: one ending at
            // 50 and one starting at 50 stay unflagged.
            if (b->Frame.bottom > a->Frame.top && b->Frame.top < a->Frame.bottom &&
                a->Frame.left < b->Frame.right && b->Frame.left < a->Frame.right) {
                a->Overlapped = 1;
                b->Overlapped = 1;
            }
        }
    }
}

bool CCPageObject::IsOverlapped() const {
    if (Overlapped)
        return true;
    // Overlap of an ancestor counts only for objects that ask for it with CheckOverlap; the answer
    // makes DrawObject redraw the whole tree instead of one object.
    if (CheckOverlap) {
        for (const CCPageObject* up = Parent; up; up = up->Parent) {
            if (up->Overlapped)
                return true;
        }
    }
    return false;
}

// Null unless the root of the tree is a manager, as for a detached object, so callers have to
// check.
CCPageManager* CCPageObject::GetManager() {
    return dynamic_cast<CCPageManager*>(GetRoot());
}

CCPlatform* CCPageObject::GetPlatform() {
    CCPageManager* manager = GetManager();
    return manager ? manager->Platform : nullptr;
}

CVSProcess* CCPageObject::GetProcess() {
    CCPageManager* manager = GetManager();
    return manager ? manager->Process : nullptr;
}

PARAMETER_MANAGER* CCPageObject::GetParameterManager() {
    CVSProcess* process = GetProcess();
    return process ? CCProcessParameterManager(process) : nullptr;
}

void CCPageObject::SetCapture(bool capture) {
    CCPageManager* manager = GetManager();
    if (capture) {
        if (manager) {
            // The former holder lets go first, which clears the manager's slot and its own
            // Captured flag; only then does this object take the slot.
            if (manager->Capture && manager->Capture != this)
                manager->Capture->SetCapture(false);
            manager->Capture = this;
        }
    } else if (manager && manager->Capture == this) {
        manager->Capture = nullptr;
    }
    Captured = capture ? 1 : 0;
    Invalidate(false);
}

void CCPageObject::SetFontFromDescriptor(const CCFontDesc& descriptor, const uint8_t* fontData,
                                         uint32_t dataSize) {
    Font = CCCachedFont(descriptor, fontData, dataSize);
}

void CCPageObject::SetFading(bool fading) {
    const uint8_t value = fading ? 1 : 0;
    // An unchanged flag ends the walk here, so descendants whose flag differs keep it.
    if (Fading == value)
        return;
    Fading = value;
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->SetFading(fading);
}

bool CCPageObject::IsWithin(const CCPageObject* ancestor) const {
    for (const CCPageObject* object = this; object; object = object->Parent) {
        if (object == ancestor)
            return true;
    }
    return false;
}

// ---- Flags ----

void CCPageObject::SetEnabled(bool enabled, uint8_t alpha) {
    if (Id == CCID_ALWAYS_DISABLED || (Enabled != 0) == enabled)
        return;
    Enabled = enabled ? 1 : 0;
    // Runs with the new flag in place, but before the alpha changes or a fade starts.
    OnEnabledChanged(enabled);
    CCPageManager* manager = GetManager();
    // A nonzero alpha is applied at once, and the fade is ended first so that it cannot overwrite
    // the value. Zero asks for a fade to NormalAlpha or DisabledAlpha; without a manager the alpha
    // then stays as it is.
    if (alpha != 0) {
        EndOwnFade();
        Alpha = alpha;
        Invalidate(true);
    } else if (manager) {
        manager->FadeObject(this, enabled ? NormalAlpha : DisabledAlpha, CCFADE_ENABLE_SPEED,
                            CCMSG_FADE_DONE);
    }
}

// Overwrites the flag in the whole subtree, so a child hidden on its own is shown again with its
// parent. No redraw is requested.
void CCPageObject::SetVisible(bool visible) {
    Visible = visible ? 1 : 0;
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->SetVisible(visible);
}

bool CCPageObject::HitTest(const CCPoint& point) {
    // A hit rectangle without width counts as not set.
    if (HitRect.left != HitRect.right)
        return RectContainsPoint(HitRect, point);
    return RectContainsPoint(Frame, point);
}

// The request starts at the parent and climbs. A hidden object sends nothing, so calling this
// after hiding one does not clear its area.
void CCPageObject::Invalidate(bool selfOnly) {
    if (!IsShown())
        return;
    CCMsg message(CCMSG_INVALIDATE, this, selfOnly);
    SendToParents(&message);
}

void CCPageObject::InvalidateArea(const CCRect& area) {
    if (!IsShown() || area.IsEmpty())
        return;
    CCMsg message(CCMSG_INVALIDATE, this, false);
    // Points at the caller's rectangle, which is only sure to exist until SendToParents returns.
    message.Pointer = const_cast<CCRect*>(&area);
    SendToParents(&message);
}

uint16_t CCPageObject::SetGroups(uint16_t set, uint16_t clear) {
    // Clearing wins over setting: bits 0x4 with set 0x3 and clear 0x1 end as 0x6.
    GroupBits = static_cast<uint16_t>((GroupBits | set) & ~clear);
    return GroupBits;
}

void CCPageObject::EndOwnFade() {
    // Not decided by Fading: an ancestor's fade that ends clears the flag below it too.
    if (CCPageManager* manager = GetManager())
        manager->Fader.RemoveRecord(this);
}

// ---- Delivery ----

bool CCPageObject::Receive(CCMsg* message) {
    // The message's class, not its code, decides which of the two handlers gets it.
    if (auto* mouse = dynamic_cast<CCMouseMsg*>(message))
        return OnMouse(mouse);
    return OnMessage(message);
}

bool CCPageObject::DispatchToTree(CCMsg* message) {
    // Force carries a message into hidden objects, but not past the next test: a disabled object
    // shuts off its whole subtree even then.
    if (!IsShown() && !message->Force)
        return false;
    if (!Enabled)
        return false;
    if (Receive(message))
        return true;
    return DispatchToChildren(message);
}

bool CCPageObject::DispatchToChildren(CCMsg* message) {
    for (CCPageObject* child = FirstChild; child;) {
        // A handler may take its own object out of the tree; keep the next one first.
        CCPageObject* next = child->NextSibling;
        if (child->DispatchToTree(message))
            return true;
        child = next;
    }
    return false;
}

// Starts above this object, and asks every ancestor whether or not it is shown or enabled.
bool CCPageObject::SendToParents(CCMsg* message) {
    for (CCPageObject* up = Parent; up; up = up->Parent) {
        if (up->Receive(message))
            return true;
    }
    return false;
}

bool CCPageObject::SendToListener(CCMsg* message) {
    // Listeners can form a ring, such as two objects listening to each other; the count ends the
    // walk after 64 steps.
    int guard = 0;
    for (CCPageObject* listener = Listener; listener && guard < 64;
         listener = listener->Listener, ++guard) {
        if (listener->Receive(message))
            return true;
    }
    return false;
}

// ---- Groups ----

void CCPageObject::SelectGroups(uint16_t state, uint16_t changedMask) {
    if (!HasGroupChildren)
        return;
    // Stored before the loop because SetGroupVisible reads it from the parent.
    ShownGroups = state;
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        if (child->GroupBits == 0)
            continue;
        const bool shown = (child->GroupBits & state) != 0;
        // A zero mask refreshes all grouped children. With state 0x2 and mask 0x1, a child in 0x2
        // is shown, one in 0x1 is hidden and one in 0x4 is left alone.
        if (changedMask == 0 || shown || (child->GroupBits & changedMask) != 0)
            child->SetGroupVisible(shown);
    }
}

void CCPageObject::SetGroupVisible(bool flag) {
    // Under a parent with groups, the parent's ShownGroups decides for a grouped object and the
    // flag passed in is ignored.
    if (Parent && Parent->HasGroupChildren && GroupBits != 0)
        GroupVisible = (Parent->ShownGroups & GroupBits) != 0 ? 1 : 0;
    else
        GroupVisible = flag ? 1 : 0;
    OnGroupVisibilityChanged(GroupVisible != 0);
    // Descendants receive the original flag, not the result above, and those with groups decide
    // again by their own parent.
    if (!NoGroupRecursion) {
        for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
            child->SetGroupVisible(flag);
    }
}

// ---- Drawing ----

namespace {

// The manager draws its modal panel last, once, so its own walk leaves it out.
CCPageObject* ChildToSkip(CCPageObject* object) {
    if (object->Parent)
        return nullptr;
    auto* manager = dynamic_cast<CCPageManager*>(object);
    return manager ? manager->Modal : nullptr;
}

void DrawChildren(CCPageObject* object, CCDrawContext* context) {
    CCPageObject* skip = ChildToSkip(object);
    for (CCPageObject* child = object->FirstChild; child; child = child->NextSibling) {
        if (child != skip)
            child->DrawTree(context, true);
    }
}

} // namespace

// Everything below is clipped to this frame and dimmed by this alpha, so children never draw
// outside their parent. If the combined alpha is 0, the whole subtree is skipped.
void CCPageObject::DrawTree(CCDrawContext* context, bool withChildren) {
    if (!IsShown())
        return;
    CCDrawAdapter draw(context);
    draw.PushClip();
    draw.IntersectClip(Frame);
    if (!draw.ClipEmpty()) {
        const uint8_t saved = draw.MultiplyAlpha(Alpha);
        if (draw.GetAlpha() != 0) {
            Draw(context);
            if (withChildren)
                DrawChildren(this, context);
        }
        draw.SetAlpha(saved);
    }
    draw.PopClip();
}

// Redraws one object over its ancestors: they are drawn outermost first without their other
// children, all clipped to the object's frame, then the object with its children. Siblings are
// left out, so DrawObject uses it only where none overlaps. With skipObject only the ancestors are
// drawn.
void CCPageObject::DrawWithAncestors(CCDrawContext* context, CCPageObject* object,
                                     bool skipObject) {
    if (!object)
        return;
    CCDrawAdapter draw(context);
    draw.PushClip();
    draw.IntersectClip(object->Frame);
    const uint8_t saved = draw.GetAlpha();
    if (saved != 0 && !draw.ClipEmpty()) {
        CCPageObject* chain[32];
        int count = 0;
        bool shown = true;
        for (CCPageObject* entry = object; entry && count < 32; entry = entry->Parent) {
            if (!entry->IsShown())
                shown = false;
            chain[count++] = entry;
        }
        // One hidden ancestor is enough to draw nothing.
        if (shown) {
            const int lowest = skipObject ? 1 : 0;
            int highest = count - 1;
            if (saved == 255) {
                // Looks for the innermost ancestor whose opaque background hides all behind it,
                // and starts drawing there. With object 0, panel 1, page 2 and root 3, an opaque
                // page and a panel without background start at 2 and skip the root. A translucent
                // entry ends the search, as what lies behind it shows through.
                for (int i = count - 1; i >= lowest; --i) {
                    CCPageObject* entry = chain[i];
                    if (!entry->IsShown() || entry->Alpha != 255)
                        break;
                    if (entry->Background && !CCBitmapHasAlpha(entry->Background))
                        highest = i;
                }
            }
            for (int i = highest; i >= lowest; --i) {
                CCPageObject* entry = chain[i];
                if (!entry->IsShown())
                    break;
                entry->DrawTree(context, false);
                // DrawTree has put the alpha back, so it is multiplied in again here for the
                // entries further in and for the object's children.
                draw.MultiplyAlpha(entry->Alpha);
            }
            if (!skipObject && draw.GetAlpha() != 0)
                DrawChildren(object, context);
        }
    }
    draw.SetAlpha(saved);
    draw.PopClip();
}

void CCPageObject::DrawObject(CCDrawContext* context, CCPageObject* object) {
    // Drawing can come back into this method, as the overlapped case below does; the eighth nested
    // call is dropped to bound the recursion.
    if (++DrawDepth >= 8) {
        --DrawDepth;
        return;
    }
    // Without an object this one and the siblings after it are drawn in full, which for the root
    // is the whole tree.
    if (!object) {
        for (CCPageObject* entry = this; entry; entry = entry->NextSibling)
            entry->DrawTree(context, true);
        --DrawDepth;
        return;
    }
    CCDrawAdapter draw(context);
    draw.PushClip();
    const uint8_t saved = draw.GetAlpha();
    for (CCPageObject* up = object->Parent; up && draw.GetAlpha() != 0; up = up->Parent) {
        draw.IntersectClip(up->Frame);
        draw.MultiplyAlpha(up->Alpha);
    }
    if (draw.GetAlpha() != 0) {
        // An opaque object at its normal alpha with nothing overlapping is drawn alone, without
        // its ancestors or children; the loop above has already applied the ancestors' clip and
        // alpha.
        if (object->Opaque && object->Alpha == object->NormalAlpha && !object->IsOverlapped()) {
            object->DrawTree(context, false);
        } else if (object->IsOverlapped()) {
            // Overlapping siblings must be painted again in list order, so the whole tree is
            // walked, still clipped to the frames of the object's ancestors.
            draw.SetAlpha(saved);
            DrawObject(context, nullptr);
        } else {
            // The walk down from the root multiplies the ancestors' alphas itself: start it
            // from the alpha the caller gave, or they would count twice.
            draw.SetAlpha(saved);
            DrawWithAncestors(context, object, false);
        }
    }
    draw.SetAlpha(saved);
    draw.PopClip();
    --DrawDepth;
}

void CCPageObject::HoverFade(bool entering) {
    CCPageObject* target = this;
    // Equal levels mean no hover effect of its own, so the nearest ancestor that has one fades
    // instead: a label with 255 and 255 inside a button with 200 and 255 fades the button.
    while (target && target->HoverAlpha == target->NormalAlpha)
        target = target->Parent;
    if (!target)
        return;
    CCPageManager* manager = GetManager();
    if (!manager)
        return;
    // A highlighted target does not take the hover level; even on entering it goes to its normal
    // alpha at the outward speed.
    if (entering && !target->Highlighted)
        manager->FadeObject(target, target->HoverAlpha, target->HoverSpeedIn, CCMSG_FADE_DONE);
    else
        manager->FadeObject(target, target->NormalAlpha, target->HoverSpeedOut, CCMSG_FADE_DONE);
}

// ---- The rest of the offering ----

uint32_t CCPageObject::CountChildren() const {
    uint32_t count = 0;
    for (const CCPageObject* child = FirstChild; child; child = child->NextSibling)
        ++count;
    return count;
}

CCPageObject* CCPageObject::GetRoot() {
    CCPageObject* root = this;
    while (root->Parent)
        root = root->Parent;
    return root;
}

// Frames already hold window coordinates, so only this object's own corner is added.
CCPoint CCPageObject::LocalToWindow(int32_t x, int32_t y) const {
    return {x + Frame.left, y + Frame.top};
}

// Containers keep their own flag. As DispatchToTree stops at a disabled object, leaves enabled
// here stay unreachable under a disabled container.
void CCPageObject::SetEnabledLeaves(bool enabled, uint8_t alpha) {
    if (!FirstChild) {
        SetEnabled(enabled, alpha);
        return;
    }
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->SetEnabledLeaves(enabled, alpha);
}

// An object that is not highlighted counts as settled, so false means that this object or an
// ancestor is highlighted but not at its highlight alpha.
bool CCPageObject::IsHighlightSettled() const {
    for (const CCPageObject* object = this; object; object = object->Parent) {
        if (object->Highlighted && object->Alpha != object->HighlightAlpha)
            return false;
    }
    return true;
}

// Ends a running fade first so that it cannot overwrite the value. The caller has to request the
// redraw.
void CCPageObject::SetAlpha(uint8_t alpha) {
    EndOwnFade();
    Alpha = alpha;
}

// Sets the bare flag, without the OnEnabledChanged call, alpha change and redraw that SetEnabled
// brings.
void CCPageObject::SetEnabledFlag(bool enabled) {
    if (Id != CCID_ALWAYS_DISABLED)
        Enabled = enabled ? 1 : 0;
}

void CCPageObject::SetNormalAlpha(uint8_t alpha) {
    EndOwnFade();
    NormalAlpha = alpha;
    Alpha = alpha;
}

void CCPageObject::SetVisibleById(uint32_t id, bool visible) {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        // Applies to every object with the id, not just the first. Below a match no search is
        // needed, since SetVisible covers its subtree.
        if (child->Id == id)
            child->SetVisible(visible);
        else
            child->SetVisibleById(id, visible);
    }
}

void CCPageObject::PropagateFlags() {
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling) {
        child->Visible = Visible;
        child->Enabled = Enabled;
        child->GroupVisible = GroupVisible;
        child->PropagateFlags();
    }
}

void CCPageObject::DrawBehind(CCDrawContext* context) {
    // The same test lets DrawObject draw an object alone, in which case its ancestors have not
    // been painted behind it.
    if (Opaque && Alpha == NormalAlpha && !IsOverlapped())
        DrawWithAncestors(context, this, true);
}

void CCPageObject::SetHighlightedTree(bool highlighted) {
    Highlighted = highlighted ? 1 : 0;
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->SetHighlightedTree(highlighted);
}

void CCPageObject::SetHighlightAlpha(uint8_t alpha, uint32_t speedOn, uint32_t speedOff) {
    // A zero speed turns the highlight fade off: SetHighlighted sees HighlightSpeedOff at 0 and
    // only requests a redraw. Otherwise a zero speedOff takes the value of speedOn, so speeds 30
    // and 0 give 30 both ways.
    if (speedOn == 0) {
        HighlightAlpha = 255;
        HighlightSpeedOn = 0;
        HighlightSpeedOff = 0;
        return;
    }
    HighlightAlpha = alpha;
    HighlightSpeedOn = speedOn;
    HighlightSpeedOff = speedOff != 0 ? speedOff : speedOn;
}

// Passing the same value for normal and hover leaves the object without a hover effect, and
// HoverFade then looks to its ancestors.
void CCPageObject::SetAlphaLevels(uint8_t normal, uint8_t hover, uint32_t speedIn,
                                  uint32_t speedOut) {
    EndOwnFade();
    NormalAlpha = normal;
    Alpha = normal;
    HoverAlpha = hover;
    HoverSpeedIn = speedIn;
    HoverSpeedOut = speedOut;
}

void CCPageObject::SetHighlighted(bool highlighted) {
    const bool current = Highlighted && Alpha == HighlightAlpha;
    if (current == highlighted)
        return;
    CCPageManager* manager = GetManager();
    if (HighlightSpeedOff != 0 && manager) {
        if (highlighted)
            manager->FadeObject(this, HighlightAlpha, HighlightSpeedOn, CCMSG_FADE_DONE);
        else
            manager->FadeObject(this, 255, HighlightSpeedOff, CCMSG_FADE_DONE);
    } else {
        Invalidate(false);
    }
    Highlighted = highlighted ? 1 : 0;
    // Descendants get only the flag. The fade runs on this object, and its alpha dims them as they
    // are drawn.
    for (CCPageObject* child = FirstChild; child; child = child->NextSibling)
        child->SetHighlightedTree(highlighted);
}

void CCPageObject::FadeTo(uint8_t alpha, uint32_t speed) {
    // Without a manager there is no fade engine to run the change, so the final alpha is set at
    // once.
    if (CCPageManager* manager = GetManager())
        manager->FadeObject(this, alpha, speed, CCMSG_FADE_DONE);
    else
        Alpha = alpha;
}

void CCPageObject::CentreOn(const CCPoint& point) {
    // Halves round down, so an odd width leaves the extra pixel on the right: a frame from 10 to
    // 35 centred on 50 moves by 28, to 38..63.
    const int32_t dx = point.x - (Frame.left + Frame.Width() / 2);
    const int32_t dy = point.y - (Frame.top + Frame.Height() / 2);
    OffsetObject(this, dx, dy);
}

void CCPageObject::MoveTo(const CCPoint& point) {
    OffsetObject(this, point.x - Frame.left, point.y - Frame.top);
    // OffsetObject tells only the descendants; CentreOn and MoveBy leave out this call for the
    // object itself.
    OnMoved();
}

void CCPageObject::CentreChild(CCPageObject* object) {
    if (!object)
        return;
    // Centred inside this object: its frame holds window coordinates.
    const CCPoint centre{Frame.left + Frame.Width() / 2, Frame.top + Frame.Height() / 2};
    object->CentreOn(centre);
}

void CCPageObject::MoveBy(int32_t dx, int32_t dy) {
    OffsetObject(this, dx, dy);
}
