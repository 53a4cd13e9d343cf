/*
 * Formats packed version numbers and draws them as text in three forms. The two page objects build
 * their text once, in the constructor, while the control reads the process object's version anew
 * at each drawing. Both page objects need a font to draw at all, and the three-line one also needs
 * it during construction to shorten its texts.
 */
#include "framework/controls/CCVersion.h"

#include <cstdio>
#include <cstring>

#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFont.h"
#include "model/CVSProcess.h"

void FormatVersionText(CCVersionText& text, uint32_t packed, bool beta, bool demo) {
    const CCPackedVersion v(packed);
    if (v.Build != 0)
        std::snprintf(text.data(), text.size(), "%01u.%01u.%01u.%01u%s%s", v.Major, v.Minor,
                      v.Third, v.Build, beta ? " BETA" : "", demo ? " Demo" : "");
    else
        std::snprintf(text.data(), text.size(), "%01u.%01u.%01u%s%s", v.Major, v.Minor, v.Third,
                      beta ? " BETA" : "", demo ? " Demo" : "");
}

CCVersionSimple::CCVersionSimple(const CCRect& rect, CCFont* font, uint32_t packed, bool beta,
                                 bool demo)
    : CCPageObject(rect.left, rect.top, rect.right, rect.bottom) {
    Font = font;
    FormatVersionText(Text, packed, beta, demo);
}

CCVersionSimple::~CCVersionSimple() = default;

bool CCVersionSimple::OnMessage(CCMsg* message) {
    (void)message;
    return false;
}

void CCVersionSimple::Draw(CCDrawContext* context) {
    if (!IsShown() || !Font)
        return;
    context->DrawString(Font, Text.data(), Frame, TextAlignLeft);
}

// ---- Three-line version ----

CCVersion::CCVersion() = default;

CCVersion::CCVersion(const CCRect& rect, int32_t lineSpacing, CCFont* font)
    : CCPageObject(rect.left, rect.top, rect.right, rect.bottom), LineSpacing(lineSpacing) {
    Font = font;
}

CCVersion::CCVersion(const CCRect& rect, int32_t lineSpacing, CCFont* font, uint32_t packed,
                     const char* firstText, const char* secondText, bool beta, bool demo)
    : CCVersion(rect, lineSpacing, font) {
    // The delegated constructor has already set Font and Frame, both of which FitToFrame needs.
    FormatVersionText(Text, packed, beta, demo);
    FirstText = firstText ? firstText : "";
    SecondText = secondText ? secondText : "";
    FitToFrame(FirstText);
    FitToFrame(SecondText);
}

CCVersion::~CCVersion() = default;

void CCVersion::FitToFrame(std::string& text) {
    // Without a font there is nothing to measure with, and nothing will be drawn.
    if (!Font)
        return;
    const int32_t width = Frame.Width();
    // Drops one byte at a time from the end and measures again until the text fits; a frame with
    // no width can leave it empty.
    while (!text.empty() && Font->MeasureWidth(text.c_str()) > width)
        text.pop_back();
}

bool CCVersion::OnMessage(CCMsg* message) {
    (void)message;
    return false;
}

void CCVersion::Draw(CCDrawContext* context) {
    if (!IsShown() || !Font)
        return;
    const char* lines[3] = {SecondText.c_str(), FirstText.c_str(), Text.data()};
    for (int32_t i = 0; i < 3; ++i) {
        // A line spacing of 14 puts the lines at 0, 14 and 28 below the frame's top. The frame's
        // height does not limit them.
        const int32_t top = Frame.top + i * LineSpacing;
        context->DrawString(Font, lines[i], {Frame.left, top, Frame.right, top + LineHeight},
                            TextAlignLeft);
    }
}

// ---- Version of the process object ----

CCVersionTextCtrl::CCVersionTextCtrl(uint32_t id, const CCRect& rect, uint32_t backgroundId,
                                     CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {
    if (backgroundId != 0) {
        CCReleaseBackground(Background);
        Background = CCCachedBitmap(backgroundId);
    }
}

CCVersionTextCtrl::~CCVersionTextCtrl() = default;

void CCVersionTextCtrl::DrawContent(CCDrawContext* context) {
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    CVSProcess* process = GetProcess();
    // Without a process the version counts as 0, which is shown as "0.00".
    const CCPackedVersion v(process ? process->Version : 0);
    // The build is padded to two digits but not cut: 7 gives "beta07" and 123 gives "beta123".
    if (v.Build != 0)
        std::snprintf(Text.data(), Text.size(), "%01u.%01u%01ubeta%02u", v.Major, v.Minor,
                      v.Third, v.Build);
    else
        std::snprintf(Text.data(), Text.size(), "%01u.%01u%01u", v.Major, v.Minor, v.Third);
    if (CCFont* font = GetFont())
        context->DrawString(font, Text.data(), Frame, static_cast<int32_t>(TextAlign));
}
