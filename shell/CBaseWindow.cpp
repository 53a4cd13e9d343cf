/*
 * Keeps one main window from creation to destruction and carries its place on the screen from one
 * run to the next. Create makes the window, routes its events through StaticWindowProc to
 * WindowProc, then places it from the stored value or the screen's centre. The destructor saves
 * the place before destroying the window. Window is the shared state: NoWindow means there is
 * nothing to raise or destroy, and an empty PositionValueName turns saving and restoring off.
 */
#include "shell/CBaseWindow.h"

#include <algorithm>

#include "platform/SettingsStore.h"
#include "platform/Window.h"

bool RegWriteDword(const char* name, uint32_t value) {
    return platform::SettingsStore::User().SetDword(ApplicationSettingsKey, name, value) ==
           platform::StoreResult::Ok;
}

bool RegReadDword(const char* name, uint32_t& value) {
    return platform::SettingsStore::User().ReadDword(ApplicationSettingsKey, name, value) ==
           platform::StoreResult::Ok;
}

CBaseWindow::~CBaseWindow() {
    ShuttingDown = true;
    if (platform::WindowExists(Window)) {
        // Must come before Destroy, which clears the id that the position is read through.
        SavePosition();
        Destroy();
    }
}

platform::WindowId CBaseWindow::Create(const char* title) {
    // A second call keeps the existing window and ignores the new title.
    if (Window != platform::NoWindow)
        return Window;
    platform::WindowDesc desc;
    desc.Kind = platform::WindowKind::Main;
    desc.Title = title ? title : "";
    desc.Left = Left;
    desc.Top = Top;
    desc.Width = Width;
    desc.Height = Height;
    desc.AcceptFiles = AcceptFiles;
    Window = platform::CreateWindow(desc);
    if (Window == platform::NoWindow)
        return Window;
    platform::SetWindowHandler(Window,
                               [this](const platform::Event& event) { StaticWindowProc(event); });
    if ((PositionValueName.empty() || !RestorePosition()) && CentreWhenNoPosition)
        CentreOnScreen();
    if (Topmost)
        platform::SetTopmost(Window, true);
    // Taken after placement, so the remembered place is the restored or centred one.
    RememberNormalPosition();
    OnCreated(Window);
    return Window;
}

void CBaseWindow::Destroy() {
    if (Window == platform::NoWindow)
        return;
    const platform::WindowId window = Window;
    // Cleared before the platform call, so a Destroy entered again from an event during it returns
    // at once.
    Window = platform::NoWindow;
    platform::DestroyWindow(window);
}

void CBaseWindow::StaticWindowProc(const platform::Event& event) {
    // An activated window comes above the other ordinary windows.
    if (event.Type == platform::EventType::Activate && event.Active)
        BringToFrontWithChildren();
    WindowProc(event);
}

void CBaseWindow::SetTopmost(bool on) {
    Topmost = on;
    if (Window != platform::NoWindow)
        platform::SetTopmost(Window, on);
}

void CBaseWindow::BringToFront() {
    if (Window != platform::NoWindow)
        platform::RaiseWindow(Window);
}

void CBaseWindow::BringToFrontWithChildren() {
    // Stops a raise that itself brings an activation event from raising again without end.
    if (RaiseGuard != 0)
        return;
    ++RaiseGuard;
    BringToFront();
    --RaiseGuard;
}

void CBaseWindow::CentreOnScreen() {
    CCRect rect;
    if (!platform::GetWindowRect(Window, rect))
        return;
    const CCPoint screen = platform::GetScreenSize();
    platform::MoveWindow(Window, (screen.x - rect.Width()) / 2, (screen.y - rect.Height()) / 2);
}

bool CBaseWindow::RestorePosition() {
    uint32_t packed = 0;
    if (PositionValueName.empty() || !RegReadDword(PositionValueName.c_str(), packed))
        return false;
    CCRect rect;
    if (!platform::GetWindowRect(Window, rect))
        return false;
    // The casts to int16_t bring back the sign, so a saved -10 reads as -10, not 65526, and is
    // then raised to 0.
    int32_t left = std::max<int32_t>(static_cast<int16_t>(packed & 0xFFFF), 0);
    int32_t top = std::max<int32_t>(static_cast<int16_t>(packed >> 16), 0);
    // A window beyond the right or bottom edge of the usable area comes back onto it.
    const CCPoint area = platform::GetWorkAreaSize();
    // With an area 1920 wide and a window of 800, a saved left of 1500 becomes 1119; a window
    // wider than the area starts at 0.
    if (left + rect.Width() >= area.x)
        left = std::max(area.x - rect.Width() - 1, 0);
    if (top + rect.Height() >= area.y)
        top = std::max(area.y - rect.Height() - 1, 0);
    platform::MoveWindow(Window, left, top);
    return true;
}

void CBaseWindow::RememberNormalPosition(bool trustMinimised) {
    CCRect rect;
    if (!platform::GetWindowRect(Window, rect))
        return;
    if (platform::IsMinimised(Window)) {
        // A minimised window's place counts only if the caller trusts it and it overlaps the
        // screen; otherwise the earlier one stays.
        const CCPoint screen = platform::GetScreenSize();
        if (!trustMinimised ||
            RectIntersect(rect, CCRect{0, 0, screen.x, screen.y}).IsEmpty())
            return;
    }
    NormalPosition = {rect.left, rect.top};
    HaveNormalPosition = true;
}

void CBaseWindow::SavePosition() {
    if (PositionValueName.empty())
        return;
    CCRect rect;
    if (!platform::GetWindowRect(Window, rect))
        return;
    CCPoint position{rect.left, rect.top};
    // A minimised window may report a place far off the screen; it reopens where it was shown.
    if (platform::IsMinimised(Window) && HaveNormalPosition)
        position = NormalPosition;
    // Top goes in the high half, left in the low. Without the uint16_t casts a negative left would
    // overwrite the top's bits: (-5, 40) packs to 0x0028FFFB.
    const uint32_t packed = (static_cast<uint32_t>(static_cast<uint16_t>(position.y)) << 16) |
                            static_cast<uint16_t>(position.x);
    RegWriteDword(PositionValueName.c_str(), packed);
}
