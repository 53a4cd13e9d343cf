#pragma once

#include <cstdint>
#include <span>

// The skin: every bitmap the program shows, with the size and frame layout its users rely on.
// The art itself is drawn at build time (resources/skin/); these figures are the contract.
namespace resources {

enum class BitmapId : uint32_t {
    // Main page frame.
    MainBackground = 200,
    CloseButton = 212,   // trigger: 0 normal, 1 pressed
    TopmostButton = 213, // toggle: 0 on, 1 off and pressed
    MinimiseButton = 214,
    WebButton = 255,
    PresetTab = 230, // tabs: 0 not selected, 1 selected
    SetlistTab = 235,
    MidiTab = 234,
    DeviceTab = 231,
    OfflineOverlay = 565,
    DeviceMenu = 242,
    SmallButton = 216, // export, load, factory reset, firmware: 0 normal, 1 pressed
    ModeButton = 162,  // 0 off, 1 on
    StatusLamp = 161,  // 0 dark, 1 lit
    OfflineLamp = 163, // 0 online, 1 offline
    // Fields and knobs.
    Knob = 203, // KnobFrames frames of 32 x 34, minimum to maximum
    MenuField = 240, // stretched: left part plus a 7-pixel right end cap
    NumberField = 252,
    WideNumberField = 253,
    NameField = 250,
    // Dialogs.
    StoreDialog = 572,
    ProgressDialog = 573,
    ProgressBackground = 201,
    ProgressBar = 202,
    OkButton = 165, // also the store button
    DeleteButton = 164,
    CancelButton = 166, // also the discard button
    // Preset tab.
    PresetUpButton = 217,
    PresetDownButton = 218,
    EditedLamp = 160,
    GateTab = 170, // module tabs: 0 not selected, 1 selected
    CompressorTab = 171,
    LfoTab = 172,
    VolumeTab = 173,
    LimiterTab = 174,
    MeterBackground = 180,
    MeterBarInput = 181, // revealed from the bottom
    MeterBarB = 185,     // revealed from the top
    MeterBarC = 184,     // revealed from the top
    MeterDBackground = 182,
    MeterDBar = 183,
    MeterPanel = 186,
    CompressorCurveBackground = 187,
    CompressorMarker = 188,
    Separator = 581,
    Switch = 241,         // toggle: 0 on, 1 off
    KnobModeSwitch = 215, // 0 circular, 1 vertical
    // Tab backgrounds.
    DeviceBackground = 400,
    SetlistArea = 403,
    // Effect-module panels and their captions.
    GatePanel = 590,
    CompressorPanel = 591,
    LfoPanel = 592,
    LfoSection = 593,
    VolumePanel = 594,
    LimiterPanel = 595,
    MidiControllerCaption = 582,
    EnvelopeCaption = 586,
    TempoCaption = 566,
    LfoParam6Caption = 568,
    TrapezoidCaption = 569,
    LfoDivider = 571,
    LfoParam5Caption = 575,
    LoMarker = 577,
    HiMarker = 578,
    VolumeEnvelopeCaption = 583,
    VolumeMidiSwitchCaption = 584,
    VolumeMidiPanel = 585,
    SymmetryCaption = 587,
    LfoSection1Title = 588,
    LfoSection2Title = 589,
};

constexpr uint32_t ToId(BitmapId id) {
    return static_cast<uint32_t>(id);
}

// Frames of the knob strip: enough that a drag moves the pointer smoothly.
constexpr uint16_t KnobFrames = 128;
constexpr int32_t KnobFrameWidth = 32;
constexpr int32_t KnobFrameHeight = 34;
constexpr int32_t MenuFieldEndCap = 7;

struct BitmapLayout {
    BitmapId Id;
    int32_t Width; // the whole strip
    int32_t Height;
    uint16_t Frames;
    uint16_t BitCount; // 24 (opaque) or 32 (with alpha)

    constexpr int32_t FrameWidth() const { return Width / Frames; }
};

inline constexpr BitmapLayout SkinBitmaps[] = {
    {BitmapId::MainBackground, 640, 650, 1, 24},
    {BitmapId::CloseButton, 60, 30, 2, 32},
    {BitmapId::TopmostButton, 60, 30, 2, 32},
    {BitmapId::MinimiseButton, 60, 30, 2, 32},
    {BitmapId::WebButton, 110, 38, 1, 32},
    {BitmapId::PresetTab, 90, 29, 2, 32},
    {BitmapId::SetlistTab, 90, 29, 2, 32},
    {BitmapId::MidiTab, 90, 29, 2, 32},
    {BitmapId::DeviceTab, 90, 29, 2, 32},
    {BitmapId::OfflineOverlay, 297, 59, 1, 32},
    {BitmapId::DeviceMenu, 128, 20, 1, 32},
    {BitmapId::SmallButton, 46, 22, 2, 32},
    {BitmapId::ModeButton, 36, 18, 2, 32},
    {BitmapId::StatusLamp, 36, 18, 2, 32},
    {BitmapId::OfflineLamp, 56, 28, 2, 32},
    {BitmapId::Knob, KnobFrameWidth * KnobFrames, KnobFrameHeight, KnobFrames, 32},
    {BitmapId::MenuField, 300, 16, 1, 32},
    {BitmapId::NumberField, 28, 14, 1, 32},
    {BitmapId::WideNumberField, 40, 14, 1, 32},
    {BitmapId::NameField, 99, 16, 1, 32},
    {BitmapId::StoreDialog, 512, 205, 1, 32},
    {BitmapId::ProgressDialog, 512, 137, 1, 32},
    {BitmapId::ProgressBackground, 407, 41, 1, 32},
    {BitmapId::ProgressBar, 398, 31, 1, 32},
    {BitmapId::OkButton, 48, 24, 2, 32},
    {BitmapId::DeleteButton, 48, 24, 2, 32},
    {BitmapId::CancelButton, 48, 24, 2, 32},
    {BitmapId::PresetUpButton, 40, 24, 2, 32},
    {BitmapId::PresetDownButton, 40, 24, 2, 32},
    {BitmapId::EditedLamp, 36, 18, 2, 32},
    {BitmapId::GateTab, 228, 40, 2, 32},
    {BitmapId::CompressorTab, 228, 40, 2, 32},
    {BitmapId::LfoTab, 228, 40, 2, 32},
    {BitmapId::VolumeTab, 228, 40, 2, 32},
    {BitmapId::LimiterTab, 228, 40, 2, 32},
    {BitmapId::MeterBackground, 21, 130, 1, 32},
    {BitmapId::MeterBarInput, 21, 130, 1, 32},
    {BitmapId::MeterBarB, 21, 130, 1, 32},
    {BitmapId::MeterBarC, 21, 130, 1, 32},
    {BitmapId::MeterDBackground, 44, 164, 1, 32},
    {BitmapId::MeterDBar, 44, 164, 1, 32},
    {BitmapId::MeterPanel, 140, 164, 1, 32},
    {BitmapId::CompressorCurveBackground, 360, 164, 1, 24},
    {BitmapId::CompressorMarker, 11, 11, 1, 32},
    {BitmapId::Separator, 593, 2, 1, 32},
    {BitmapId::Switch, 34, 22, 2, 32},
    {BitmapId::KnobModeSwitch, 56, 22, 2, 32},
    {BitmapId::DeviceBackground, 561, 527, 1, 32},
    {BitmapId::SetlistArea, 556, 391, 1, 32},
    {BitmapId::GatePanel, 396, 78, 1, 32},
    {BitmapId::CompressorPanel, 432, 78, 1, 32},
    {BitmapId::LfoPanel, 140, 17, 1, 32},
    {BitmapId::LfoSection, 263, 88, 1, 32},
    {BitmapId::VolumePanel, 219, 195, 1, 32},
    {BitmapId::LimiterPanel, 343, 78, 1, 32},
    {BitmapId::MidiControllerCaption, 80, 8, 1, 32},
    {BitmapId::EnvelopeCaption, 56, 36, 1, 32},
    {BitmapId::TempoCaption, 24, 11, 1, 32},
    {BitmapId::LfoParam6Caption, 33, 10, 1, 32},
    {BitmapId::TrapezoidCaption, 61, 72, 1, 32},
    {BitmapId::LfoDivider, 1, 246, 1, 32},
    {BitmapId::LfoParam5Caption, 30, 10, 1, 32},
    {BitmapId::LoMarker, 10, 8, 1, 32},
    {BitmapId::HiMarker, 10, 8, 1, 32},
    {BitmapId::VolumeEnvelopeCaption, 285, 40, 1, 32},
    {BitmapId::VolumeMidiSwitchCaption, 24, 8, 1, 32},
    {BitmapId::VolumeMidiPanel, 51, 23, 1, 32},
    {BitmapId::SymmetryCaption, 55, 23, 1, 32},
    {BitmapId::LfoSection1Title, 33, 10, 1, 32},
    {BitmapId::LfoSection2Title, 32, 9, 1, 32},
};

constexpr const BitmapLayout* FindBitmapLayout(uint32_t id) {
    for (const BitmapLayout& layout : SkinBitmaps)
        if (ToId(layout.Id) == id)
            return &layout;
    return nullptr;
}

// Cursors carried as resources (ResourceType::Cursor). The others the program asks for are the
// system's own.
enum class CursorId : uint32_t {
    VerticalDrag = 302,
    CircularDrag = 303,
    HorizontalDrag = 307,
    Grab = 308,
};

inline constexpr CursorId SkinCursors[] = {CursorId::VerticalDrag, CursorId::CircularDrag,
                                           CursorId::HorizontalDrag, CursorId::Grab};

constexpr uint32_t ToId(CursorId id) {
    return static_cast<uint32_t>(id);
}

} // namespace resources
