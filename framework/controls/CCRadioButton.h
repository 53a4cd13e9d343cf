/*
 * Declares a control that gathers several buttons and stands for the chosen one by its own value,
 * set through SetValueEx. Choices come in through AddChoice as finished controls, or through the
 * other Add methods, which take a place and a strip and hand back the button. A place is either a
 * full rectangle or a top left point with a frame count. The derived class inherits the
 * constructor and declares nothing but its destructor.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "framework/CCColour.h"
#include "framework/controls/CControl.h"

class CCOnOffButton;
class CSimpleButton;

// A group of buttons whose value is the index of the one selected choice. The choices are its
// children (deleted with it); the list only remembers their order.
class CCRadioButton : public CControl {
public:
    static constexpr uint32_t ChoiceId = 4096;

    // Raw pointers that own nothing; an entry is good only while the child it points to exists.
    std::vector<CControl*> Choices;
    // Eight bits wide, so it cannot count past 255.
    uint8_t ChoiceCount = 0;

    CCRadioButton(uint32_t id, const CCRect& rect, uint8_t choiceCount, uint32_t backgroundId,
                  int32_t unused, CCPageObject* listener, uint16_t groupBits);
    ~CCRadioButton() override;

    // The control becomes a child and is deleted with the group, so it has to come from new.
    void AddChoice(CControl* control, int32_t selected);
    CSimpleButton* AddButtonInRect(const CCRect& rect, uint32_t stripId, int32_t selected,
                                   bool bitmapFlag);
    CSimpleButton* AddButtonAtPoint(const CCPoint& topLeft, uint32_t stripId, uint16_t frameCount,
                                    int32_t selected, bool bitmapFlag);
    CCOnOffButton* AddOnOffButtonInRect(const CCRect& rect, uint32_t stripId, int32_t selected,
                                        bool bitmapFlag);
    CCOnOffButton* AddOnOffButtonAtPoint(const CCPoint& topLeft, uint32_t stripId,
                                         uint16_t frameCount, int32_t selected, bool bitmapFlag);
    CCOnOffButton* AddTintedOnOffButton(const CCPoint& topLeft, uint32_t stripId,
                                        uint32_t secondStripId, uint16_t frameCount,
                                        int32_t selected, const CCColour& offColour,
                                        const CCColour& onColour, const CCColour& hoverColour,
                                        bool bitmapFlag);

    uint32_t GetCursor(const CCPoint& point) override;
    void ResetToDefault() override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void SetValueEx(int32_t value, ValueChange change, bool force) override;
};

// The same group; the editor's tab groups are built of this class.
class CCSimpleRadioButton : public CCRadioButton {
public:
    using CCRadioButton::CCRadioButton;
    ~CCSimpleRadioButton() override;
};
