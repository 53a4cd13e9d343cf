#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "framework/CCPageObject.h"
#include "framework/controls/CControl.h"

class CCFont;

// A packed version: major in bits 24-31, minor 20-23, third 16-19, build 0-15.
struct CCPackedVersion {
    uint32_t Major, Minor, Third, Build;
    explicit CCPackedVersion(uint32_t packed)
        : Major(packed >> 24), Minor((packed >> 20) & 0xF), Third((packed >> 16) & 0xF),
          Build(packed & 0xFFFF) {}
};

// Every version text fits this buffer, suffixes included; the formatting is bounded by it all
// the same.
using CCVersionText = std::array<char, 48>;

// "2.1.3" (or "2.1.3.7" with a build), then " BETA" and " Demo" as flagged.
void FormatVersionText(CCVersionText& text, uint32_t packed, bool beta, bool demo);

// One line with the version, left-aligned in its font.
class CCVersionSimple : public CCPageObject {
public:
    CCVersionText Text{};

    CCVersionSimple(const CCRect& rect, CCFont* font, uint32_t packed, bool beta, bool demo);
    ~CCVersionSimple() override;

    bool OnMessage(CCMsg* message) override;
    void Draw(CCDrawContext* context) override;
};

// Three lines: the second text, the first text and the version, each line apart by the line
// spacing; the texts are shortened to the frame's width.
class CCVersion : public CCPageObject {
public:
    static constexpr int32_t LineHeight = 12;

    int32_t LineSpacing = 0;
    CCVersionText Text{};
    std::string FirstText;
    std::string SecondText;

    CCVersion();
    CCVersion(const CCRect& rect, int32_t lineSpacing, CCFont* font);
    CCVersion(const CCRect& rect, int32_t lineSpacing, CCFont* font, uint32_t packed,
              const char* firstText, const char* secondText, bool beta, bool demo);
    ~CCVersion() override;

    bool OnMessage(CCMsg* message) override;
    void Draw(CCDrawContext* context) override;

private:
    void FitToFrame(std::string& text);
};

// The process object's version over a background, as "2.13" or "2.13beta07".
class CCVersionTextCtrl : public CControl {
public:
    CCVersionText Text{};

    CCVersionTextCtrl(uint32_t id, const CCRect& rect, uint32_t backgroundId,
                      CCPageObject* listener, uint16_t groupBits);
    ~CCVersionTextCtrl() override;

    void DrawContent(CCDrawContext* context) override;
};
