#include "CoreFixture.h"

#include <cstring>
#include <string>

#include "framework/CCEditCtrl.h"
#include "tests/support/EditTyping.h"

namespace {

// A text field's side of the editor: it records the outcome messages it receives.
class Field : public Probe {
public:
    Field(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : Probe(left, top, right, bottom) {}
    bool OnMessage(CCMsg* message) override {
        if (message->Code == CCMSG_EDIT_COMMITTED)
            Committed.push_back(static_cast<const char*>(message->Pointer));
        if (message->Code == CCMSG_EDIT_CANCELLED)
            ++Cancelled;
        if (message->Code == CCMSG_EDIT_COMMITTED || message->Code == CCMSG_EDIT_CANCELLED)
            Tags.push_back(message->Param1);
        return Probe::OnMessage(message);
    }
    std::vector<std::string> Committed;
    int Cancelled = 0;
    std::vector<uint32_t> Tags;
};

class EditCtrlTest : public CoreTest {
protected:
    EditCtrlTest() {
        platform::WindowDesc desc;
        desc.Width = 200;
        desc.Height = 100;
        Manager.Window = platform::CreateWindow(desc);
        Manager.AddChild(Page);
        Page->AddChild(First);
        Page->AddChild(Second);
    }
    CCEditCtrl* Open(Field* field, const char* text = "old", bool password = false) {
        CCAutoLock lock(Manager.Lock);
        const CCRect& r = field->Frame;
        new CCEditCtrl(field->Id, r.left, r.top, r.right, r.bottom, field, text, 20, password);
        return Manager.EditControl;
    }
    void Type(CCEditCtrl* editor, const std::string& text) { TypeInto(editor, text); }
    void Key(CCEditCtrl* editor, uint32_t key) { PressKey(editor, key); }
    void LoseFocus(CCEditCtrl* editor) {
        platform::Event event;
        event.Type = platform::EventType::Activate;
        event.Active = false;
        SendToEditor(editor, event);
    }
    // The next message from the host lets the manager delete editors that have closed.
    void Settle() {
        CCMsg tick(CCMSG_TIMER, 4099);
        CCAutoLock lock(Manager.Lock);
        Manager.DispatchMessage(&tick);
    }

    TestManager Manager{200, 100};
    Probe* Page = new Probe(0, 0, 200, 100);
    Field* First = new Field(10, 10, 110, 25);
    Field* Second = new Field(10, 40, 20, 45);
};

TEST_F(EditCtrlTest, EnterCommitsTheCleanedTextOnceAndNoCancelFollows) {
    struct Case {
        std::string Initial;
        std::string Typed;
        std::string Committed;
    };
    // A tab, typed or in the text the field hands over, becomes a blank.
    for (const Case& c : {Case{"old", "  word  ", "word"}, Case{"two\twords", "", "two words"},
                          Case{"old", "two\twords", "two words"}}) {
        First->Committed.clear();
        First->Cancelled = 0;
        CCEditCtrl* editor = Open(First, c.Initial.c_str());
        ASSERT_NE(editor, nullptr);
        Type(editor, c.Typed);
        Key(editor, 13);
        Settle();
        EXPECT_EQ(First->Committed, (std::vector<std::string>{c.Committed}));
        EXPECT_EQ(First->Cancelled, 0);
        EXPECT_EQ(Manager.EditControl, nullptr);
    }
}

TEST_F(EditCtrlTest, BlankTextEscapeAndDeletionEachGiveExactlyOneCancel) {
    CCEditCtrl* editor = Open(First);
    Type(editor, "   ");
    Key(editor, 13);
    Settle();
    EXPECT_TRUE(First->Committed.empty());
    EXPECT_EQ(First->Cancelled, 1);

    editor = Open(First);
    Type(editor, "typed");
    Key(editor, 27);
    Settle();
    EXPECT_TRUE(First->Committed.empty());
    EXPECT_EQ(First->Cancelled, 2);
    EXPECT_EQ(First->Tags, (std::vector<uint32_t>{First->Id, First->Id}));
}

TEST_F(EditCtrlTest, LosingTheFocusCommitsAndANewEditorClosesTheOpenOneFirst) {
    CCEditCtrl* editor = Open(First);
    Type(editor, "kept");
    LoseFocus(editor);
    Settle();
    EXPECT_EQ(First->Committed, (std::vector<std::string>{"kept"}));

    editor = Open(First, "start");
    Type(editor, "again");
    CCEditCtrl* second = Open(Second);
    EXPECT_EQ(First->Committed.size(), 2u); // before the second editor opened
    EXPECT_EQ(First->Committed.back(), "again");
    EXPECT_EQ(Manager.EditControl, second);
    // A small field still gets a usable box at its corner.
    const CCRect box = second->GetBox()->ScreenRect();
    EXPECT_EQ(box.Width(), 16);
    EXPECT_EQ(box.Height(), 17);
    Key(second, 27);
    Settle();
    EXPECT_EQ(Second->Cancelled, 1);
    EXPECT_EQ(First->Cancelled, 0);
}

TEST_F(EditCtrlTest, AFieldThatDispatchesFromItsOwnCommitDoesNotLoseTheEditorUnderIt) {
    // The field reacts to its text by a message through the manager (as a value change would),
    // which is where closed editors are deleted.
    struct Busy : Field {
        using Field::Field;
        bool OnMessage(CCMsg* message) override {
            if (message->Code == CCMSG_EDIT_COMMITTED) {
                CCMsg tick(CCMSG_TIMER, 4099);
                GetManager()->DispatchMessage(&tick);
            }
            return Field::OnMessage(message);
        }
    };
    auto* busy = new Busy(120, 10, 190, 25);
    {
        CCAutoLock lock(Manager.Lock);
        Page->AddChild(busy);
    }
    CCEditCtrl* editor = Open(busy);
    Type(editor, "name");
    Open(First); // closes the busy field's editor, which commits
    EXPECT_EQ(busy->Committed, (std::vector<std::string>{"name"}));
    Settle();
    EXPECT_EQ(busy->Cancelled, 0);
}

TEST_F(EditCtrlTest, APasswordBoxShowsStarsAndCommitsTheRealText) {
    CCEditCtrl* editor = Open(First, "", true);
    Type(editor, "abc");
    EXPECT_EQ(editor->GetBox()->State().DisplayText(), "***");
    Key(editor, 13);
    Settle();
    EXPECT_EQ(First->Committed, (std::vector<std::string>{"abc"}));
}

TEST_F(EditCtrlTest, AFieldThatLeavesTheTreeWhileEditingHearsNothing) {
    CCEditCtrl* editor = Open(First);
    Type(editor, "lost");
    std::vector<uint32_t> heard;
    {
        CCAutoLock lock(Manager.Lock);
        delete First; // a rebuild of the page, for instance
        First = nullptr;
    }
    EXPECT_EQ(Manager.EditControl, nullptr);
    (void)editor;
    Settle(); // the editor goes without reaching the freed field (run under the sanitizers)
}

TEST_F(EditCtrlTest, AnEditorThatCannotOpenTellsItsOwnerAndLeavesNothingBehind) {
    CCPageObject loose(0, 0, 10, 10); // in no manager's tree
    Field orphan(0, 0, 10, 10);
    loose.AddChild(new Probe(0, 0, 1, 1));
    EXPECT_FALSE(CCEditCtrl::Open(1, 0, 0, 10, 10, &orphan, "x", 10, false));
    EXPECT_EQ(orphan.Cancelled, 1);
    Manager.Window = platform::NoWindow;
    {
        CCAutoLock lock(Manager.Lock);
        EXPECT_FALSE(CCEditCtrl::Open(2, 0, 0, 10, 10, Second, "x", 10, false));
    }
    EXPECT_EQ(Second->Cancelled, 1);
    Settle();
    EXPECT_EQ(Second->Cancelled, 1);

    // Made the plain way and let go of, it is the manager's; its field may go first.
    {
        CCAutoLock lock(Manager.Lock);
        new CCEditCtrl(3, 0, 0, 10, 10, Second, "x", 10, false);
        delete Second;
        Second = nullptr;
    }
    Settle(); // deleted without reaching the freed field (run under the sanitizers)
}

} // namespace
