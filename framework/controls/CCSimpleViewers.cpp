/*
 * Backs three controls that add little to their base: a list box with only construction, a viewer
 * that owns one decoded bitmap, and a text control that keeps its own copies of the strings.
 * Content is set first and read back when the control draws; with no image or no font, nothing is
 * drawn.
 */
#include "framework/controls/CCImageViewer.h"
#include "framework/controls/CCListBox.h"
#include "framework/controls/CCMultiLineTextCtrl.h"

#include <span>

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"

CCListBox::CCListBox(uint32_t id, const CCRect& rect, int32_t min, int32_t max,
                     CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, min, max, 0, listener, groupBits) {}

CCListBox::~CCListBox() = default;

// ---- Image viewer ----

CCImageViewer::CCImageViewer(uint32_t id, const CCRect& rect, CCPageObject* listener,
                             uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {}

CCImageViewer::~CCImageViewer() = default;

void CCImageViewer::SetImage(const uint8_t* packedDIB, size_t size) {
    // The old image goes first, so null or empty input clears the viewer.
    Image.reset();
    if (!packedDIB || size == 0)
        return;
    // The loader checks the header against the bytes given, so a damaged image loads as nothing.
    auto image = std::make_unique<CCBitmap>(std::span<const uint8_t>(packedDIB, size), false);
    if (image->Width > 0 && image->Height > 0)
        Image = std::move(image);
}

void CCImageViewer::DrawContent(CCDrawContext* context) {
    if (Image)
        context->DrawBitmap(Image.get(), {Frame.left, Frame.top}, {0, 0}, {0, 0});
}

// ---- Lines of text ----

CCMultiLineTextCtrl::CCMultiLineTextCtrl(uint32_t id, const CCRect& rect, CCPageObject* listener,
                                         uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {}

CCMultiLineTextCtrl::~CCMultiLineTextCtrl() = default;

void CCMultiLineTextCtrl::SetLines(const char* const* texts, uint32_t count) {
    Lines.clear();
    // A null array gives no lines, while a null entry becomes an empty line and keeps later lines
    // in their places.
    for (uint32_t i = 0; texts && i < count; ++i)
        Lines.emplace_back(texts[i] ? texts[i] : "");
    // DrawContent indexes Lines up to LineCount, so the count must never exceed the vector's size.
    LineCount = static_cast<uint32_t>(Lines.size());
    Invalidate(true);
}

void CCMultiLineTextCtrl::DrawContent(CCDrawContext* context) {
    CCFont* font = GetFont();
    if (!font)
        return;
    for (uint32_t i = 0; i < LineCount; ++i) {
        // With Frame.top 100 and a line height of 16, the third line fills 132 to 148.
        const int32_t top = Frame.top + static_cast<int32_t>(i) * LineHeight;
        context->DrawString(font, Lines[i].c_str(), {Frame.left, top, Frame.right, top + LineHeight},
                            static_cast<int32_t>(TextAlign));
    }
}
