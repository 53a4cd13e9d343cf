#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/CCFramework.h"
#include "framework/CCPreference.h"
#include "framework/controls/CControl.h"
#include "model/CVSProcess.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"
#include "platform/SettingsStore.h"
#include "tests/framework/CoreFixture.h"

// Parameter indices of the test model.
constexpr uint32_t IntParameter = 10;      // an integer parameter 0..127, default 40
constexpr uint32_t FractionParameter = 20; // a plain parameter whose default is 0.5
constexpr uint32_t NoParameter = 150;      // an index below the count that holds no parameter
constexpr uint16_t IntPreference = 297;    // default 1
constexpr uint16_t FloatPreference = 296;  // default 0.25

class TestPreferences : public CCPreferenceManager {
public:
    explicit TestPreferences(platform::SettingsStore& store)
        : CCPreferenceManager("SOFTWARE\\Kestro\\Brisko\\test", nullptr, &store) {}
    void CreatePreferences() override {
        AddPreference(new CCIntPreference(IntPreference, "Pot Control", this, 1, 0));
        AddPreference(new CCFloatPreference(FloatPreference, "Level", this, 0.25f, 0));
    }
};

class TestProcess : public CVSProcess {
public:
    TestProcess() : Parameters(Param::Capacity) {
        Parameters.SetOwner(this);
        ParameterManager = &Parameters;
        Int = std::make_unique<PARAMETER_GENERIC_INT32s>(IntParameter, &Parameters, 40.0f);
        Int->IntMin = 0;
        Int->IntMax = 127;
        Int->SetValue(0.0f);
        Fraction = std::make_unique<PARAMETER>(FractionParameter, &Parameters, 0.5f, 0, 127, 0u,
                                               uint8_t{0});
    }
    ~TestProcess() override {
        Int.reset();
        Fraction.reset();
    }
    // A change made on the pedal: the value is stored, the index queued.
    void SetFromPedal(uint32_t index, float value) {
        Parameters.SetValue(static_cast<int32_t>(index), value);
        NotifyParameterChanged(index);
    }

    PARAMETER_MANAGER Parameters;
    std::unique_ptr<PARAMETER_GENERIC_INT32s> Int;
    std::unique_ptr<PARAMETER> Fraction;
};

// A container that records what its controls send up (514 and 544) and lets everything else go
// on to the page manager.
class Recorder : public CCPageObject {
public:
    using CCPageObject::CCPageObject;
    bool OnMessage(CCMsg* message) override {
        if (message->Code != CCMSG_VALUE_CHANGED && message->Code != CCMSG_ENABLE_CHOICES)
            return false;
        Sent.push_back(*message);
        return true;
    }
    std::vector<CCMsg> Sent;
};

// The least control: it takes model updates in their float form as the control classes do,
// records what reaches its class slots and fills its frame.
class TestControl : public CControl {
public:
    TestControl(uint32_t id, const CCRect& rect, int32_t min, int32_t max, int32_t value,
                CCPageObject* listener = nullptr, uint16_t groups = 0)
        : CControl(id, rect, min, max, value, listener, groups) {}

    bool HandleMessage(CCMsg* message) override {
        Messages.push_back(message->Code);
        if (message->Code != CCMSG_PARAMETER_UPDATE)
            return false;
        SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0,
                          message->SelfOnly != 0);
        return true;
    }
    bool HandleMouse(CCMouseMsg* message) override {
        MouseCodes.push_back(message->Code);
        return false;
    }
    void DrawContent(CCDrawContext* context) override {
        ++Draws;
        context->FillRect(CCBrush(Rgb(0x000040)),
                          {Frame.left, Frame.top, Frame.right - 1, Frame.bottom - 1});
    }

    std::vector<uint16_t> Messages;
    std::vector<uint16_t> MouseCodes;
    int Draws = 0;
};

// A text field standing in for the value display.
class TestDisplay : public CControl, public CCValueDisplay {
public:
    explicit TestDisplay(const CCRect& rect) : CControl(CCID_NONE, rect, 0, 0, 0, nullptr, 0) {}
    void SetText(const char* text, bool redraw) override {
        Text = text;
        LastRedraw = redraw;
        ++Sets;
    }
    std::string Text;
    bool LastRedraw = false;
    int Sets = 0;
};

class FrameworkUse {
public:
    FrameworkUse() { InitFramework(); }
    ~FrameworkUse() { ExitFramework(); }
    FrameworkUse(const FrameworkUse&) = delete;
    FrameworkUse& operator=(const FrameworkUse&) = delete;
};

// A page manager over a headless window with a real process object and parameter manager; a
// recording panel fills the page. The test holds the manager's lock throughout, as every path
// into the tree does.
class ControlTest : public ::testing::Test {
protected:
    ControlTest() {
        platform::WindowDesc desc;
        desc.Width = 100;
        desc.Height = 80;
        Manager.Window = platform::CreateWindow(desc);
        Manager.Process = &Process;
        Process.Root = &Manager;
        Process.Attach();
        Manager.AddChild(Panel);
        platform::headless::ClearCallLog();
    }
    ~ControlTest() override { CControl::SetLongPressEnabled(false); }

    TestControl* Add(TestControl* control) {
        Panel->AddChild(control);
        return control;
    }
    bool Dispatch(CCMsg message) { return Manager.DispatchMessage(&message); }
    bool Dispatch(CCMouseMsg message) { return Manager.DispatchMessage(&message); }
    // What a control sent up, in order: (id, integer value, float value).
    std::vector<CCMsg> TakeSent() {
        std::vector<CCMsg> sent;
        sent.swap(Panel->Sent);
        return sent;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& entry : platform::headless::CallLog())
            if (entry == line)
                return true;
        return false;
    }
    std::string TimerLine(const char* verb, uint32_t id, const char* tail = "") const {
        return std::string("timer ") + verb + " " + std::to_string(Manager.Window) + " " +
               std::to_string(id) + tail;
    }

    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    FrameworkUse Framework;
    TestProcess Process;
    TestManager Manager{100, 80};
    CCAutoLock Held{Manager.Lock};
    Recorder* Panel = new Recorder(0, 0, 100, 80);
};
