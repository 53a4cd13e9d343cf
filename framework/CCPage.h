#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/CCPageObject.h"

// A full-window page: a background bitmap drawn at the window's corner, and two hooks for the
// page that derives from it. A page builds its controls the moment it joins the tree, so it is
// added once and never moved.
class CCPage : public CCPageObject {
public:
    uint32_t PageId = 0;
    uint32_t BackgroundId = 0;

    CCPage() = default;
    CCPage(uint32_t pageId, int32_t left, int32_t top, int32_t right, int32_t bottom,
           uint32_t backgroundId);

    void OnMoved() override { CreateControls(); }
    bool OnMessage(CCMsg* message) override {
        (void)message;
        return false;
    }
    void Draw(CCDrawContext* context) override;

    virtual void CreateControls() {}
    virtual void DrawContent(CCDrawContext* context) { (void)context; }
};

// Copies at most size - 1 characters and always ends the destination with a zero; a size of 0
// writes nothing.
void CCPageCopyString(char* destination, const char* source, size_t size);
