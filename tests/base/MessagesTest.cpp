/*
 * Pins down what the message constructors put in each field, how a mouse message is recognised
 * through a base pointer, and how key codes are mapped. The constructor overloads are told apart
 * by their argument types, so the table names each form and checks the redraw flag that comes with
 * it.
 */
#include <gtest/gtest.h>

#include "base/CCMsg.h"

TEST(Messages, ConstructorsSetTheRedrawFlagAsTheirFormSays) {
    struct Case {
        const char* form;
        CCMsg message;
        uint8_t redraw;
    };
    // A made-up address that is only stored and compared; nothing here may dereference it.
    auto* source = reinterpret_cast<CCPageObject*>(0x10);
    int text = 0;
    const Case cases[] = {
        {"()", CCMsg(), 0},
        {"(code)", CCMsg(CCMSG_MODAL_CLOSED), 0},
        {"(code, param1)", CCMsg(CCMSG_TIMER, 256), 1},
        {"(code, p1, p2, value, source)", CCMsg(CCMSG_VALUE_CHANGED, 12, 3, 0.5f, source), 1},
        {"(code, p1, value, false)", CCMsg(CCMSG_PARAMETER_UPDATE, 12, 50.0f, false), 0},
        {"(code, p1, value, true)", CCMsg(CCMSG_PARAMETER_UPDATE, 12, 50.0f, true), 1},
        {"(code, p1, value, source)", CCMsg(CCMSG_ENABLE_CHOICES, 7, 1.0f, source), 1},
        {"(code, source, selfOnly)", CCMsg(CCMSG_INVALIDATE, source, true), 1},
        {"(code, pointer)", CCMsg(CCMSG_LIST_ROW_ADDED, static_cast<void*>(&text)), 1},
        {"(code, p1, pointer)", CCMsg(CCMSG_EDIT_COMMITTED, 3, static_cast<void*>(&text)), 0},
        {"(code, p1, p2, false)", CCMsg(CCMSG_PARAMETER_UPDATE, 12, 7u, false), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.Redraw, c.redraw) << c.form;
        EXPECT_EQ(c.message.Disabled, 0) << c.form;
        EXPECT_EQ(c.message.Force, 0) << c.form;
    }
    // The float picks the form with a value, so 50 lands in Value and Param2 stays 0.
    CCMsg update(CCMSG_PARAMETER_UPDATE, 12, 50.0f, true);
    EXPECT_EQ(update.Param1, 12u);
    EXPECT_EQ(update.Param2, 0u);
    EXPECT_FLOAT_EQ(update.Value, 50.0f);
    CCMsg invalidate(CCMSG_INVALIDATE, source, true);
    EXPECT_EQ(invalidate.Source, source);
    EXPECT_EQ(invalidate.SelfOnly, 1);
    CCMsg committed(CCMSG_EDIT_COMMITTED, 3, static_cast<void*>(&text));
    EXPECT_EQ(committed.Pointer, &text);
    EXPECT_EQ(committed.Param1, 3u);
}

TEST(Messages, MouseMessagesAreToldApartByTheirType) {
    CCMouseMsg mouse;
    CCMsg plain(CCMSG_TIMER, 1);
    CCMsg* asBase = &mouse;
    EXPECT_NE(dynamic_cast<CCMouseMsg*>(asBase), nullptr);
    CCMsg* plainAsBase = &plain;
    EXPECT_EQ(dynamic_cast<CCMouseMsg*>(plainAsBase), nullptr);
    EXPECT_EQ(mouse.X, 0);
    EXPECT_EQ(mouse.ScreenY, 0);
    EXPECT_EQ(mouse.Redraw, 0);
}

// Keypad codes 96 to 105 move down by 48, so 100 becomes 52, the character 4. Code 106 is just
// past that range and comes back unchanged.
TEST(Messages, KeypadDigitsBecomeCharacterDigits) {
    EXPECT_EQ(CCMapKeyCode(100), 52u); // keypad 4
    EXPECT_EQ(CCMapKeyCode(96), 48u);
    EXPECT_EQ(CCMapKeyCode(105), 57u);
    EXPECT_EQ(CCMapKeyCode(48), 48u); // main-row 0 stays
    EXPECT_EQ(CCMapKeyCode(106), 106u);
    EXPECT_EQ(CCMapKeyCode(46), 46u); // Delete
}
