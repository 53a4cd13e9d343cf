// Stands in for the desktop's chooser in the tests of the real program: it shows a window of
// its own, as a toolkit's chooser does (its process named on it for the desktop), and prints
// the path it was given once Return is pressed in it. Closed, it ends with 1, as a cancel.
//   chooser-stand-in <path>

#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 || !platform::StartBackend(platform::BackendKind::Sdl))
        return 2;
    constexpr int32_t Width = 400, Height = 300;
    platform::WindowDesc desc{platform::WindowKind::Main, "Chooser stand-in", 240, 200, Width,
                              Height};
    desc.Visible = true;
    const platform::WindowId window = platform::CreateWindow(desc);
    if (window == platform::NoWindow)
        return 2;
    // A plain blue face, for the screenshots.
    std::vector<uint8_t> face(static_cast<size_t>(Width) * Height * 4);
    for (size_t i = 0; i < face.size(); i += 4) {
        face[i] = 0xA0;
        face[i + 1] = 0x50;
        face[i + 2] = 0x30;
        face[i + 3] = 0xFF;
    }
    const auto paint = [&] {
        platform::PresentRect(window, platform::BackBufferView{face.data(), Width, Height, Width * 4},
                              CCRect{0, 0, Width, Height});
    };
    paint();
    int code = -1;
    platform::SetWindowHandler(window, [&](const platform::Event& event) {
        if (event.Type == platform::EventType::Paint)
            paint();
        else if (event.Type == platform::EventType::KeyDown && event.Key == platform::vk::Return)
            code = 0;
        else if (event.Type == platform::EventType::Close)
            code = 1;
    });
    platform::RunNestedLoop([&] { return code >= 0; }, {});
    if (code == 0)
        std::printf("%s\n", argv[1]);
    platform::StopBackend();
    return code < 0 ? 1 : code;
}
