/*
 * Checks the object tree beneath the page manager: coordinates, sibling links, overlap, hit tests,
 * group visibility, message delivery, drawing and the binding to parameters. An object's frame is
 * given relative to its parent; AddChild shifts it with its whole subtree to window coordinates,
 * and DetachChild shifts it back. Tests of structure and delivery mostly use a bare object on the
 * stack as the root, while those that look at copies or pixels need a TestManager. Probes count
 * the messages, moves and draws that reach them.
 */
#include "CoreFixture.h"

#include <memory>

#include "framework/CCPage.h"
#include "model/CVSProcess.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"

namespace {

using TreeTest = CoreTest;

TEST_F(TreeTest, AddingShiftsTheSubtreeToWindowCoordinatesAndDetachingShiftsItBack) {
    CCPageObject parent(100, 50, 300, 200);
    auto* child = new Probe(10, 10, 30, 20);
    auto* grandchild = new Probe(2, 3, 4, 5);
    child->AddChild(grandchild); // the child's corner is (10, 10) now
    EXPECT_EQ(grandchild->Frame, (CCRect{12, 13, 14, 15}));
    child->SetVisible(false);
    const int movesBefore = grandchild->Moves;

    // The whole subtree moves by the parent's corner (100, 50) in one step: the grandchild goes
    // from (12, 13, 14, 15) to (112, 63, 114, 65) and is told of one move.
    parent.AddChild(child);
    EXPECT_EQ(child->Frame, (CCRect{110, 60, 130, 70}));
    EXPECT_EQ(grandchild->Frame, (CCRect{112, 63, 114, 65}));
    EXPECT_TRUE(child->Visible && grandchild->Visible); // adding shows
    EXPECT_EQ(grandchild->Moves, movesBefore + 1);
    EXPECT_EQ(parent.FirstChild, child);

    // Detaching takes off the corner of the direct parent, now (110, 60), which gives the frame
    // the object was created with. It also hides the object and hands it to the caller, who has to
    // delete it.
    EXPECT_EQ(parent.DetachChild(grandchild), grandchild); // found below a child
    EXPECT_EQ(grandchild->Frame, (CCRect{2, 3, 4, 5}));
    EXPECT_FALSE(grandchild->Visible);
    EXPECT_EQ(child->FirstChild, nullptr);
    delete grandchild;

    EXPECT_EQ(parent.DetachChild(child), child);
    EXPECT_EQ(child->Frame, (CCRect{10, 10, 30, 20}));
    EXPECT_EQ(child->Parent, nullptr);
    delete child;
}

TEST_F(TreeTest, DeletingAnObjectTakesItOutOfItsParentWithItsSubtree) {
    CCPageObject parent(0, 0, 100, 100);
    auto* a = new Probe(0, 0, 10, 10);
    auto* b = new Probe(5, 0, 20, 10);
    auto* c = new Probe(30, 0, 40, 10);
    parent.AddChild(a);
    parent.AddChild(b);
    parent.AddChild(c);
    b->AddChild(new Probe(0, 0, 1, 1));
    // The first two share columns 5 to 9, and the third starts at 30, clear of both. Deleting the
    // middle one must therefore link its neighbours and also work out their overlap anew, or the
    // first would keep a stale flag.
    EXPECT_TRUE(a->Overlapped && b->Overlapped);
    delete b;
    EXPECT_EQ(parent.CountChildren(), 2u);
    EXPECT_EQ(a->NextSibling, c);
    EXPECT_FALSE(a->Overlapped); // the overlap went with b
}

TEST_F(TreeTest, HitTestIncludesLeftAndTopAndExcludesRightAndBottom) {
    CCPageObject object(10, 10, 20, 20);
    struct Case {
        CCPoint Point;
        bool Inside;
    };
    for (const Case& c : {Case{{10, 10}, true}, Case{{19, 19}, true}, Case{{20, 15}, false},
                          Case{{15, 20}, false}, Case{{9, 15}, false}, Case{{15, 9}, false}})
        EXPECT_EQ(object.HitTest(c.Point), c.Inside) << c.Point.x << "," << c.Point.y;
    // The insets are added to the edges: (10, 10, 20, 20) becomes (6, 6, 24, 24). The right and
    // bottom edges stay excluded, so 23 is inside and 24 is not.
    object.SetHitInsets(-4, -4, 4, 4);
    EXPECT_TRUE(object.HitTest({7, 7}));
    EXPECT_TRUE(object.HitTest({23, 23}));
    EXPECT_FALSE(object.HitTest({24, 15}));
}

TEST_F(TreeTest, OverlapNeedsSharedPixelsNotATouchingEdge) {
    struct Case {
        CCRect Second;
        bool Overlap;
    };
    // Against (0, 0, 10, 10), a frame starting at 9 shares one column or row of pixels, and one
    // starting at 10 shares none. The flag is set on both objects or on neither.
    for (const Case& c : {Case{{10, 0, 20, 10}, false}, Case{{9, 0, 20, 10}, true},
                          Case{{0, 10, 10, 20}, false}, Case{{0, 9, 10, 20}, true}}) {
        CCPageObject parent(0, 0, 100, 100);
        auto* a = new CCPageObject(0, 0, 10, 10);
        auto* b = new CCPageObject(c.Second.left, c.Second.top, c.Second.right, c.Second.bottom);
        parent.AddChild(a);
        parent.AddChild(b);
        EXPECT_EQ(a->Overlapped != 0, c.Overlap);
        EXPECT_EQ(b->Overlapped != 0, c.Overlap);
    }
}

TEST_F(TreeTest, GroupSelectionShowsTheChildrenOfTheSelectedGroups) {
    CCPageObject panel(0, 0, 100, 100);
    auto* two = new Probe(0, 0, 10, 10, 0, CCID_NONE, 2);
    auto* three = new Probe(0, 0, 10, 10, 0, CCID_NONE, 3);
    auto* one = new Probe(0, 0, 10, 10, 0, CCID_NONE, 1);
    auto* none = new Probe(0, 0, 10, 10);
    auto* insideOne = new Probe(0, 0, 5, 5);
    one->AddChild(insideOne);
    for (CCPageObject* child : {static_cast<CCPageObject*>(two), static_cast<CCPageObject*>(three),
                                static_cast<CCPageObject*>(one), static_cast<CCPageObject*>(none)})
        panel.AddChild(child);
    EXPECT_TRUE(panel.HasGroupChildren);

    // Group numbers are bit masks, and one common bit is enough: a selection of 2 shows the child
    // with 2 and the child with 3, which is 1 and 2 together, and hides the child with 1.
    panel.SelectGroups(2, 0);
    EXPECT_TRUE(two->GroupVisible);
    EXPECT_TRUE(three->GroupVisible);
    EXPECT_FALSE(one->GroupVisible);
    EXPECT_FALSE(insideOne->GroupVisible); // the hidden child's flag goes down its subtree
    EXPECT_TRUE(none->GroupVisible);       // no group bits: untouched by the selection

    // A passed-down flag reaches a child without group bits.
    panel.SetGroupVisible(false);
    EXPECT_FALSE(none->GroupVisible);
    EXPECT_TRUE(two->GroupVisible); // decided by the panel's shown groups, not the flag
}

TEST_F(TreeTest, DeliveryStopsAtDisabledObjectsAndAtHiddenOnesUnlessForced) {
    struct Case {
        bool Enabled;
        bool Visible;
        bool Force;
        bool Reaches;
    };
    // Force gets a message past a hidden object but not past a disabled one. The flags are set on
    // the panel and the count is read from its child, so each case shows whether the walk went on
    // below the panel.
    for (const Case& c : {Case{true, true, false, true}, Case{true, false, false, false},
                          Case{true, false, true, true}, Case{false, true, false, false},
                          Case{false, true, true, false}, Case{false, false, true, false}}) {
        Probe panel(0, 0, 100, 100);
        auto* child = new Probe(0, 0, 10, 10);
        panel.AddChild(child);
        panel.Enabled = c.Enabled;
        panel.SetVisible(c.Visible);
        CCMsg message(CCMSG_PARAMETER_UPDATE, 5);
        message.Force = c.Force;
        panel.DispatchToTree(&message);
        EXPECT_EQ(child->Count(CCMSG_PARAMETER_UPDATE), c.Reaches ? 1 : 0)
            << c.Enabled << c.Visible << c.Force;
    }
}

TEST_F(TreeTest, AParentThatHandlesAMessageKeepsItFromItsChildren) {
    Probe panel(0, 0, 100, 100);
    auto* first = new Probe(0, 0, 10, 10);
    auto* second = new Probe(0, 0, 10, 10);
    panel.AddChild(first);
    panel.AddChild(second);
    first->HandledCodes = {CCMSG_TIMER};
    CCMsg timer(CCMSG_TIMER, 7);
    EXPECT_TRUE(panel.DispatchToTree(&timer));
    EXPECT_EQ(first->Count(CCMSG_TIMER), 1);
    EXPECT_EQ(second->Count(CCMSG_TIMER), 0);
    // The first child would take this message too, as it did before. Its count stays at 1 because
    // the parent is asked first, and a handled message goes no deeper.
    panel.HandleAll = true;
    CCMsg again(CCMSG_TIMER, 7);
    panel.DispatchToTree(&again);
    EXPECT_EQ(first->Count(CCMSG_TIMER), 1);
}

TEST_F(TreeTest, FindChildByIdLooksDeeperOnlyWhenAskedAndInPreOrder) {
    CCPageObject root(0, 0, 100, 100);
    auto* a = new Probe(0, 0, 1, 1, 0, 1);
    auto* deep = new Probe(0, 0, 1, 1, 0, 5);
    auto* b = new Probe(0, 0, 1, 1, 0, 5);
    a->AddChild(deep);
    root.AddChild(a);
    root.AddChild(b);
    // The search among direct children skips the 5 below the first child and finds the second
    // child. The deep search finishes the first child's subtree before it goes on to the next
    // sibling, so it meets the inner one first.
    EXPECT_EQ(root.FindChildById(5, false), b);
    EXPECT_EQ(root.FindChildById(5, true), deep);
    EXPECT_EQ(root.FindChildById(9, true), nullptr);
}

TEST_F(TreeTest, InvalidateOfAGroupHiddenObjectSendsNothing) {
    TestManager manager(50, 50);
    auto* panel = new Probe(0, 0, 50, 50);
    auto* child = new Probe(0, 0, 10, 10, 0, CCID_NONE, 1);
    panel->AddChild(child);
    manager.AddChild(panel);
    panel->SelectGroups(2, 0);
    // Drops whatever adding and selecting sent, so that the empty list below speaks for the hidden
    // child's Invalidate alone.
    manager.TakeCopies();
    child->Invalidate(true);
    EXPECT_TRUE(manager.TakeCopies().empty());
    panel->SelectGroups(1, 0);
    child->Invalidate(true);
    EXPECT_EQ(manager.TakeCopies(), (std::vector<CCRect>{{0, 0, 10, 10}}));
}

// The page and its tree as the pixels show them: a page background, a half-transparent panel
// and a control inside it that reaches past the panel's edge.
struct LayeredScene {
    TestManager Manager{60, 40};
    Probe* Page = new Probe(0, 0, 60, 40, 0x000080);
    Probe* Panel = new Probe(10, 10, 40, 30, 0xFF0000);
    Probe* Control = new Probe(5, 5, 40, 15, 0x00FF00);
    LayeredScene() {
        Panel->AddChild(Control); // (15, 15, 50, 25): reaches past the panel's right edge
        Page->AddChild(Panel);
        Manager.AddChild(Page);
        // Only the panel gets an alpha. The control is given none of its own, so any blending seen
        // in it comes from its parent.
        Panel->Alpha = 128;
    }
};

TEST_F(TreeTest, DrawingLayersAlphaAndClipsChildrenToTheirParent) {
    LayeredScene scene;
    scene.Manager.FillBuffer(0);
    scene.Manager.DrawAll();
    EXPECT_EQ(scene.Manager.Pixel(2, 2), 0x000080u);
    // The panel's red at alpha 128 over the page's blue.
    const uint32_t panel = scene.Manager.Pixel(12, 12);
    // Red gives 255 * 128 / 255 = 128, and the page's blue of 128 keeps 127 / 255 of itself, about
    // 64. The margin of 2 allows for rounding.
    EXPECT_NEAR(static_cast<int>(panel >> 16), 128, 2);
    EXPECT_NEAR(static_cast<int>(panel & 0xFF), 64, 2);
    // The control at the panel's alpha over the panel.
    const uint32_t control = scene.Manager.Pixel(20, 20);
    // The same sum one layer up: the control's green comes to about 128, and the panel's red falls
    // from 128 to about 64.
    EXPECT_NEAR(static_cast<int>((control >> 8) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(control >> 16), 64, 2);
    // Past the panel's edge the control is clipped away: only the page shows.
    EXPECT_EQ(scene.Manager.Pixel(45, 20), 0x000080u);
}

TEST_F(TreeTest, ASingleObjectRedrawLooksLikeAFullRedrawOfItsRectangle) {
    LayeredScene scene;
    scene.Manager.FillBuffer(0);
    scene.Manager.DrawAll();
    std::vector<uint32_t> full;
    // These are the pixels of the control that lie within the panel: its frame (15, 15, 50, 25)
    // cut at the panel's right edge, 40.
    for (int32_t y = 15; y < 25; ++y)
        for (int32_t x = 15; x < 40; ++x)
            full.push_back(scene.Manager.Pixel(x, y));
    // Stale pixels under the control, then its own redraw.
    scene.Manager.FillBuffer(0xFFFFFF);
    scene.Control->Invalidate(true);
    std::vector<uint32_t> single;
    for (int32_t y = 15; y < 25; ++y)
        for (int32_t x = 15; x < 40; ++x)
            single.push_back(scene.Manager.Pixel(x, y));
    EXPECT_EQ(single, full);
}

TEST_F(TreeTest, NestedDrawObjectStopsAtEightLevels) {
    struct Recursive : CCPageObject {
        using CCPageObject::CCPageObject;
        int Calls = 0;
        void Draw(CCDrawContext* context) override {
            ++Calls;
            // Each Draw starts the next DrawObject on the same object, which would go on without
            // end. The eighth DrawObject in the chain returns without calling Draw, hence seven
            // calls, and the depth must be back at 0 afterwards or later draws would be cut short.
            DrawObject(context, nullptr);
        }
    };
    CCDrawContext context(10, 10);
    Recursive object(0, 0, 10, 10);
    object.DrawObject(&context, nullptr);
    EXPECT_EQ(object.Calls, 7);
    EXPECT_EQ(object.DrawDepth, 0);
}

TEST_F(TreeTest, APageBuildsItsControlsOnceAndDrawsItsBackgroundAtTheWindowCorner) {
    struct Page : CCPage {
        Page() : CCPage(101, 10, 10, 60, 40, 0) {}
        int Builds = 0;
        void CreateControls() override {
            ++Builds;
            AddChild(new Probe(0, 0, 5, 5, 0x00FF00));
        }
        void DrawContent(CCDrawContext* context) override {
            context->FillRect(CCBrush(Rgb(0x0000FF)),
                              {Frame.left, Frame.top, Frame.left, Frame.top});
        }
    };
    TestManager manager(80, 50);
    auto* page = new Page;
    manager.AddChild(page);
    // Joining the manager has already built the controls, before anything is drawn. The check at
    // the end shows that later drawing does not build them again.
    EXPECT_EQ(page->Builds, 1);
    EXPECT_EQ(page->FirstChild->Frame, (CCRect{10, 10, 15, 15}));
    manager.FillBuffer(0);
    manager.DrawAll();
    EXPECT_EQ(manager.Pixel(10, 10), 0x00FF00u); // the child over the page's content
    EXPECT_EQ(manager.Pixel(16, 10), 0u);        // no background: nothing else

    // A background is drawn from the window's corner, clipped to the page.
    CCBitmap background;
    ASSERT_TRUE(background.CreateDIB(80, 50));
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            uint8_t* p = background.PixelAt(x, y);
            p[0] = static_cast<uint8_t>(x); // blue tells the column
            p[1] = static_cast<uint8_t>(y);
            p[2] = 0x40;
            p[3] = 255;
        }
    page->Background = &background;
    manager.FillBuffer(0);
    manager.DrawAll();
    // Green 0x14 is row 20 and blue 0x1E is column 30, so the bitmap is laid out from the window's
    // corner. Laid out from the page's corner (10, 10), the pixel would show column 20 and row 10.
    EXPECT_EQ(manager.Pixel(30, 20), 0x40141Eu); // column 30, row 20 of the bitmap
    EXPECT_EQ(manager.Pixel(5, 5), 0u);          // outside the page
    EXPECT_EQ(page->Builds, 1);
    // The bitmap is a local declared after the manager and is destroyed first, so the page must
    // not be left pointing at it.
    page->Background = nullptr;
}

class OneParameterProcess : public CVSProcess {
public:
    OneParameterProcess() : Parameters(Param::Capacity) {
        Parameters.SetOwner(this);
        ParameterManager = &Parameters;
        Parameter = std::make_unique<PARAMETER>(7, &Parameters, 0.0f, 0, 127, 0u, uint8_t{0});
    }
    // Must stay declared before Parameter, which is created with a pointer to it. Members are
    // destroyed in reverse order, so the parameter goes first.
    PARAMETER_MANAGER Parameters;
    std::unique_ptr<PARAMETER> Parameter;
};

TEST_F(TreeTest, ObjectsBindAsTheyJoinAndUnbindAsTheyLeave) {
    OneParameterProcess process;
    TestManager manager(50, 50);
    // The manager and the process are pointed at each other before any control joins, because a
    // control is bound by its id, here 7, at the moment it is added.
    manager.Process = &process;
    process.Root = &manager;
    process.Attach();
    auto* first = new Probe(0, 0, 5, 5, 0, 7);
    auto* second = new Probe(0, 0, 5, 5, 0, 7);
    manager.AddChild(first);
    EXPECT_EQ(process.GetControl(7), first);
    manager.AddChild(second);
    EXPECT_EQ(process.GetControl(7), second); // the later one wins
    delete second;
    // The binding does not fall back to the first control, although that one is still in the tree
    // with the same id. That is why its update count stays 0 below.
    EXPECT_EQ(process.GetControl(7), nullptr);
    // A change of the parameter reaches nobody rather than a freed object.
    process.NotifyParameterChanged(7);
    process.UpdateControls();
    EXPECT_EQ(first->Count(CCMSG_PARAMETER_UPDATE), 0);
    // Removing only takes the object out of the tree; the test still owns it and deletes it.
    manager.RemoveChild(first);
    delete first;
}

} // namespace
