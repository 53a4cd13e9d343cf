/*
 * Builds one tab's panel for the MIDI settings from two tables of rows, one for each column. The
 * builder walks each table in order; a row's kind decides whether it becomes a label with a
 * control, a section caption or the curve display. Labelled rows go through one helper, which gets
 * the column's label edge and control position from the caller. The page receives the panel and
 * the curve display as pointers, and its fonts must be set before the build.
 */
#include "editor/CBackPage.h"
#include "editor/CLFOWaveform.h"
#include "editor/PageBuilders.h"
#include "editor/PageFactories.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

namespace {

using resources::BitmapId;
using resources::ToId;

// Selects the control made for a row. The two controller kinds make the same menu and differ in
// whether it offers an "Off" entry.
enum class RowKind {
    ChannelIn,
    ChannelOut,
    Controller,
    ControllerNoOff,
    Switch,
    Curve,
    // Not rows: a section caption at x 336 and the row's y, and the expression curve display.
    Caption,
    CurveDisplay,
};

// Y is the top of the row's control. Caption rows leave Id at 0, and the curve display's row uses
// nothing but its Kind, as its place is set where it is built.
struct MidiRow {
    int32_t Y;
    const char* Caption;
    RowKind Kind;
    uint32_t Id;
};

// Left column: labels end at 142, controls start at 152.
constexpr MidiRow LeftRows[] = {
    {43, "midi channel in", RowKind::ChannelIn, Param::MidiChannelIn},
    {69, "footswitch controller", RowKind::Controller, Param::FootswitchController},
    {95, "midi clock freerun", RowKind::Switch, Param::MidiClockFreerun},
    {173, "gate enable", RowKind::Controller, Param::GateEnableController},
    {199, "compress enable", RowKind::Controller, Param::CompressorEnableController},
    {225, "LFO enable", RowKind::Controller, Param::LfoEnableController},
    {251, "volume enable", RowKind::Controller, Param::VolumeEnableController},
    {277, "limiter enable", RowKind::Controller, Param::LimiterEnableController},
    {303, "chromatic tuner", RowKind::Controller, Param::TunerController},
};

// Right column: labels end at 442, controls start at 452; the section captions and the curve
// display lie among its rows.
constexpr MidiRow RightRows[] = {
    {43, "midi channel out", RowKind::ChannelOut, Param::MidiChannelOut},
    {69, "send program changes", RowKind::Switch, Param::SendProgramChanges},
    {95, "5-pin midi thru", RowKind::Switch, Param::MidiThru},
    {121, "send LFO midi clock", RowKind::Switch, Param::SendLfoMidiClock},
    {147, "send MIDI when bypassed", RowKind::Switch, Param::SendMidiWhenBypassed},
    {199, "expression pedal", RowKind::Caption, 0},
    {225, "expression controller", RowKind::Controller, Param::ExpressionController},
    {251, "send only 7-bit controller", RowKind::Switch, Param::SendOnly7BitController},
    {277, "curve", RowKind::Curve, Param::ExpressionCurve},
    {0, nullptr, RowKind::CurveDisplay, 0},
    {329, "external footswitches", RowKind::Caption, 0},
    {355, "footswitch A controller", RowKind::ControllerNoOff, Param::FootswitchAController},
    {381, "footswitch B controller", RowKind::ControllerNoOff, Param::FootswitchBController},
};

// Adds a label ending at labelRight and a control starting at x. For example, the row at 225 in
// the right column gets its label at 227, ending at 442, and its menu at 452, 225.
void AddRow(CBackPage* page, CCPageObject* panel, const MidiRow& row, int32_t labelRight,
            int32_t x) {
    // This runs for every kind, before the switch, so a row with a null caption must be kept away
    // from this function.
    AddRowLabel(page, panel, row.Caption, true, labelRight, row.Y + 2, 0);
    switch (row.Kind) {
    case RowKind::ChannelIn:
        panel->AddChild(MakeMenu(page, row.Id, 45, MidiChannelInItems, CountOf(MidiChannelInItems),
                                 0, x, row.Y));
        break;
    case RowKind::ChannelOut:
        panel->AddChild(MakeMenu(page, row.Id, 45, MidiChannelOutItems,
                                 CountOf(MidiChannelOutItems), 0, x, row.Y));
        break;
    case RowKind::Curve:
        panel->AddChild(MakeMenu(page, row.Id, 50, CurveItems, CountOf(CurveItems), 0, x, row.Y));
        break;
    case RowKind::Controller:
    // One flag drives both the "Off" entry and its text: ControllerNoOff passes false and a null
    // text. The menu is filled before it joins the panel.
    case RowKind::ControllerNoOff: {
        CCMenuSelectorEx* menu = MakeMenuEx(page, row.Id, 99, 0, x, row.Y);
        const bool off = row.Kind == RowKind::Controller;
        FillControllerMenu(menu, false, off, off ? "Off" : nullptr);
        panel->AddChild(menu);
        break;
    }
    case RowKind::Switch:
        panel->AddChild(new CCOnOffButton(row.Id, CCPoint{x, row.Y}, ToId(BitmapId::Switch), 2,
                                          ButtonMode::Toggle, 0, false, nullptr, 0));
        break;
    // The builder handles these kinds itself. Naming them instead of using a default lets a
    // compiler warn when a new kind has no case.
    case RowKind::Caption:
    case RowKind::CurveDisplay:
        break;
    }
}

} // namespace

void BuildMidiPanel(CBackPage* page, CCPageObject* tabContainer) {
    auto* panel = new CCPanel(TabPanelRect, 0, nullptr, 4);
    page->TabPanel = panel;
    tabContainer->AddChild(panel);

    // The section caption at 147 fills the gap in the left table between the rows at 95 and 173,
    // keeping the step of 26.
    AddCaption(panel, "midi in", page->TitleFont, 0, 16, 17);
    AddCaption(panel, "midi out", page->TitleFont, 0, 336, 17);
    AddCaption(panel, "effect enable controllers", page->SectionFont, 0, 16, 147);

    // Rows of this table go straight to AddRow, so a Caption row put here would get an ordinary
    // label and no section heading.
    for (const MidiRow& row : LeftRows)
        AddRow(page, panel, row, 142, 152);
    for (const MidiRow& row : RightRows) {
        if (row.Kind == RowKind::Caption) {
            AddCaption(panel, row.Caption, page->SectionFont, 0, 336, row.Y);
        } else if (row.Kind != RowKind::CurveDisplay) {
            AddRow(page, panel, row, 442, 452);
        } else {
            // The display is 70 by 40 and stands beside the curve menu, which ends at 452 + 50 =
            // 502, 4 pixels short of it. Moving the menu's row does not move the display.
            auto* curve = new CLFOWaveform(CCRect{506, 252, 576, 292}, 0);
            // The waveform control doubles as the expression curve's display through this mode,
            // set before the control joins the panel.
            curve->Mode = LfoModeTaper;
            panel->AddChild(curve);
            page->ExpressionCurveDisplay = curve;
        }
    }
}
