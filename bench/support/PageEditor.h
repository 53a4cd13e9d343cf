#pragma once

// The main page in a headless editor with the device model as its process, wired as the
// program wires it: every value change of a parameter index goes to SetParameter. The pedal is
// the bench's own.

#include <memory>

#include "device/BriskoProcess.h"
#include "editor/BackPageLink.h"
#include "editor/CBackPage.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/CCFramework.h"
#include "platform/Backend.h"
#include "platform/Hid.h"
#include "tests/framework/CoreFixture.h"
#include "tests/support/AttachedPage.h"

namespace bench_support {

struct PageEditor {
    PageEditor() {
        SetBitmapHook(0, &DecipherBitmapBits);
        InitFramework();
        test_support::AttachToPageWindow(*Manager, Process);
        CCAutoLock held(Manager->Lock);
        Page = new CBackPage({0, 0, 640, 650}, CBackPage::BackgroundBitmapId, Manager.get());
        Manager->AddChild(Page);
        Link = std::make_unique<BackPageLink>(Page, Process.Pedal());
        Process.AttachPage(Link.get());
        Manager->OnHandle = [this](CCMsg* message) {
            if (message->Code == CCMSG_VALUE_CHANGED && message->Param1 < MaxParameters) {
                Process.SetParameter(message->Param1, message->Value);
                return true;
            }
            return false;
        };
        Manager->DrawAll();
    }
    ~PageEditor() {
        LetGoOfPedal();
        Manager.reset();
        ExitFramework();
        SetBitmapHook(0, CCPixelLoadHook{nullptr});
    }
    PageEditor(const PageEditor&) = delete;
    PageEditor& operator=(const PageEditor&) = delete;

    void LetGoOfPedal() {
        Process.DetachPage();
        Process.Link().Close();
        HidDeviceRegistry.clear();
    }

    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    BriskoProcess Process;
    std::unique_ptr<TestManager> Manager = std::make_unique<TestManager>(640, 650);
    CBackPage* Page = nullptr;
    std::unique_ptr<BackPageLink> Link;
};

} // namespace bench_support
