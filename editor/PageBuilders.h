#pragma once

class CBackPage;
class CCPageObject;

// The tab builders, run once by CBackPage::CreateControls, each into the tab container.
void BuildPresetPanel(CBackPage* page, CCPageObject* tabContainer);
void BuildSetlistPanel(CBackPage* page, CCPageObject* tabContainer);
void BuildMidiPanel(CBackPage* page, CCPageObject* tabContainer);
void BuildDevicePanel(CBackPage* page, CCPageObject* tabContainer);

// The effect-module panels, run once each by BuildPresetPanel, into the preset panel.
void BuildGateModulePanel(CBackPage* page, CCPageObject* presetPanel);
void BuildCompressorModulePanel(CBackPage* page, CCPageObject* presetPanel);
void BuildLfoModulePanel(CBackPage* page, CCPageObject* presetPanel);
void BuildVolumeModulePanel(CBackPage* page, CCPageObject* presetPanel);
void BuildLimiterModulePanel(CBackPage* page, CCPageObject* presetPanel);
