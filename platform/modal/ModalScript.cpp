/*
 * Holds the scripted answers and the records of what was asked, and decides whether a modal piece
 * uses them. A test queues answers; a piece asks ModalsScripted or FileDialogsScripted, takes the
 * front answer while its call is recorded, and then lets WaitScripted pass the time. All of this
 * shares one Script for the whole process, so answers left over from one test reach the next
 * unless ResetModalScript runs in between.
 */
#include "platform/modal/ModalScript.h"

#include <deque>

#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"

namespace platform::headless {

namespace {

struct Script {
    std::deque<detail::ScriptedBox> Boxes;
    std::deque<detail::ScriptedMenu> Menus;
    std::deque<FileDialogAnswer> Dialogs;
    std::vector<MessageBoxCall> BoxCalls;
    std::vector<MenuCall> MenuCalls;
    std::vector<FileDialogCall> DialogCalls;
    bool ChooserPrograms = false;
    bool DrawnModals = false;
};

// Everything here runs on the window thread, as the modal pieces themselves do.
Script& TheScript() {
    // Built on first use, so it does not depend on the order in which other statics are set up.
    static Script script;
    return script;
}

} // namespace

void ScriptMessageBox(BoxAnswer answer, uint32_t afterMs) {
    TheScript().Boxes.push_back({answer, afterMs});
}

void ScriptMenuChoice(uint32_t command, uint32_t afterMs) {
    TheScript().Menus.push_back({command, afterMs});
}

void ScriptFileDialog(FileDialogAnswer answer) {
    TheScript().Dialogs.push_back(std::move(answer));
}

void UseChooserPrograms(bool use) {
    TheScript().ChooserPrograms = use;
}

void UseDrawnModals(bool use) {
    TheScript().DrawnModals = use;
}

std::vector<MessageBoxCall> MessageBoxCalls() {
    // The caller gets a copy, which later boxes and a reset leave alone.
    return TheScript().BoxCalls;
}
std::vector<MenuCall> MenuCalls() {
    return TheScript().MenuCalls;
}
std::vector<FileDialogCall> FileDialogCalls() {
    return TheScript().DialogCalls;
}

void ResetModalScript() {
    // The fresh Script also turns both switches, ChooserPrograms and DrawnModals, back off.
    TheScript() = Script();
}

} // namespace platform::headless

namespace platform::detail {

namespace {
template <typename T, typename Call>
std::optional<T> TakeFront(std::deque<T>& queue, std::vector<Call>& calls, const Call& call) {
    // Recorded before the queue is looked at, so a call that finds no answer left shows up in the
    // records too.
    calls.push_back(call);
    if (queue.empty())
        return std::nullopt;
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}
} // namespace

std::optional<ScriptedBox> TakeScriptedBox(const headless::MessageBoxCall& call) {
    auto& script = headless::TheScript();
    return TakeFront(script.Boxes, script.BoxCalls, call);
}

std::optional<ScriptedMenu> TakeScriptedMenu(const headless::MenuCall& call) {
    auto& script = headless::TheScript();
    return TakeFront(script.Menus, script.MenuCalls, call);
}

std::optional<headless::FileDialogAnswer>
TakeScriptedFileDialog(const headless::FileDialogCall& call) {
    auto& script = headless::TheScript();
    return TakeFront(script.Dialogs, script.DialogCalls, call);
}

bool FileDialogsScripted() {
    // The order matters: the kind of backend is asked for only once one is running.
    return BackendRunning() && CurrentBackend() == BackendKind::Headless &&
           !headless::TheScript().ChooserPrograms;
}

bool ModalsScripted() {
    return BackendRunning() && CurrentBackend() == BackendKind::Headless &&
           !headless::TheScript().DrawnModals;
}

bool WaitScripted(WindowId owner, uint32_t afterMs) {
    constexpr uint32_t AnswerTimer = 1;
    WindowDesc desc;
    desc.Kind = WindowKind::Dialog;
    desc.Title = "scripted";
    desc.Width = 1;
    desc.Height = 1;
    desc.Owner = owner;
    const WindowId box = CreateWindow(desc);
    // With afterMs 0 the answer is due at once and no timer is set, but the loop is still entered.
    bool answered = afterMs == 0;
    if (box != NoWindow) {
        // The handler refers to a local variable, so the box has to be destroyed before this
        // function returns.
        SetWindowHandler(box, [&answered](const Event& event) {
            if (event.Type == EventType::Timer && event.TimerId == AnswerTimer)
                answered = true;
        });
        if (!answered)
            SetTimer(box, AnswerTimer, afterMs);
    } else {
        // Without a window no timer can arrive, and nothing else would end the wait.
        answered = true;
    }
    NestedLoopRules rules;
    if (owner != NoWindow)
        rules.Blocked.push_back(owner);
    const NestedLoopResult result = RunNestedLoop([&answered] { return answered; }, rules);
    if (box != NoWindow)
        DestroyWindow(box);
    return result == NestedLoopResult::Done;
}

} // namespace platform::detail
