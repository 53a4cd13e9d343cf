#pragma once

#include <cstdint>

// The parameter index vocabulary that every part of the editor shares: a control's id is the
// index of the parameter it edits. Indices 122..175 are the Lo copies and 176..229 the Hi copies
// of the module fields 34..87.

// The module fields that have a Lo and a Hi copy, and where the copies lie.
inline constexpr std::uint32_t FirstLayeredParameter = 34;
inline constexpr std::uint32_t LastLayeredParameter = 87;
inline constexpr std::uint32_t LoLayerOffset = 88;
inline constexpr std::uint32_t HiLayerOffset = 142;
inline constexpr std::uint32_t LastLayerParameter = LastLayeredParameter + HiLayerOffset; // 229

namespace Param {

// The Lo and Hi copies of a module field.
constexpr std::uint32_t Lo(std::uint32_t field) {
    return field + LoLayerOffset;
}
constexpr std::uint32_t Hi(std::uint32_t field) {
    return field + HiLayerOffset;
}

// Which copy of a module field an id edits: the field itself, its Lo or its Hi copy.
enum class Layer : std::uint8_t { Plain = 0, Lo = 1, Hi = 2 };

struct LayeredId {
    std::uint32_t Field; // the id itself when it is no Lo or Hi copy
    Layer Copy;
};

constexpr LayeredId SplitLayer(std::uint32_t id) {
    if (id >= Lo(FirstLayeredParameter) && id <= Lo(LastLayeredParameter))
        return {id - LoLayerOffset, Layer::Lo};
    if (id >= Hi(FirstLayeredParameter) && id <= Hi(LastLayeredParameter))
        return {id - HiLayerOffset, Layer::Hi};
    return {id, Layer::Plain};
}

inline constexpr std::uint32_t ProgressBar = 1;
inline constexpr std::uint32_t SelectedDevice = 2;
inline constexpr std::uint32_t StoreSlot = 3;
inline constexpr std::uint32_t StoreTag = 4;
inline constexpr std::uint32_t StoreName = 5;
inline constexpr std::uint32_t ModeFlag = 6;
inline constexpr std::uint32_t CurrentPreset = 8;
inline constexpr std::uint32_t DeviceName = 9;

inline constexpr std::uint32_t PresetMidiOutChannel = 10;
inline constexpr std::uint32_t PresetExpressionController = 11;
inline constexpr std::uint32_t PresetRangeLow = 12;
inline constexpr std::uint32_t PresetRangeHigh = 13;
inline constexpr std::uint32_t GateEnable = 14;
inline constexpr std::uint32_t GateSource = 15;
inline constexpr std::uint32_t GateEnvelopeParam = 16;
inline constexpr std::uint32_t GateMidiController = 17;
inline constexpr std::uint32_t CompressorEnable = 18;
inline constexpr std::uint32_t CompressorSource = 19;
inline constexpr std::uint32_t CompressorEnvelopeParam = 20;
inline constexpr std::uint32_t CompressorMidiController = 21;
inline constexpr std::uint32_t LfoEnable = 22;
inline constexpr std::uint32_t LfoSource = 23;
inline constexpr std::uint32_t LfoEnvelopeParam = 24;
inline constexpr std::uint32_t LfoMidiController = 25;
inline constexpr std::uint32_t VolumeEnable = 26;
inline constexpr std::uint32_t VolumeSource = 27;
inline constexpr std::uint32_t VolumeEnvelopeParam = 28;
inline constexpr std::uint32_t VolumeMidiController = 29;
inline constexpr std::uint32_t LimiterEnable = 30;
inline constexpr std::uint32_t LimiterSource = 31;
inline constexpr std::uint32_t LimiterEnvelopeParam = 32;
inline constexpr std::uint32_t LimiterMidiController = 33;
inline constexpr std::uint32_t GateAmount = 34;
inline constexpr std::uint32_t GateThreshold = 35;
inline constexpr std::uint32_t GateAttack = 36;
inline constexpr std::uint32_t GateRelease = 37;
inline constexpr std::uint32_t CompressorAmount = 38;
inline constexpr std::uint32_t CompressorThreshold = 39;
inline constexpr std::uint32_t CompressorAttack = 40;
inline constexpr std::uint32_t CompressorRelease = 41;
inline constexpr std::uint32_t CompressorGain = 42;
inline constexpr std::uint32_t LfoTempoClock = 43;
inline constexpr std::uint32_t LfoLevel = 44;
inline constexpr std::uint32_t LfoTempo = 45;
inline constexpr std::uint32_t LfoDuo = 46;
inline constexpr std::uint32_t LfoFast = 47;
inline constexpr std::uint32_t LfoRetrigger = 48;
inline constexpr std::uint32_t LfoOptical = 49;
inline constexpr std::uint32_t Lfo1Phase = 50;
inline constexpr std::uint32_t Lfo1Offset = 51;
// Each LFO section holds two offsets; its panel shows one (section 1 field 6, section 2 field 7).
inline constexpr std::uint32_t Lfo1OtherOffset = 52;
inline constexpr std::uint32_t Lfo1RateMultiplier = 53;
inline constexpr std::uint32_t Lfo1Waveform = 54;
inline constexpr std::uint32_t Lfo1TrapezoidRise = 55;
inline constexpr std::uint32_t Lfo1TrapezoidFall = 56;
inline constexpr std::uint32_t Lfo1Symmetry = 57;
inline constexpr std::uint32_t Lfo1Depth = 58;
inline constexpr std::uint32_t Lfo1Rate = 59;
inline constexpr std::uint32_t Lfo1MidiController = 60;
inline constexpr std::uint32_t Lfo1MidiRange = 61;
inline constexpr std::uint32_t Lfo2Phase = 62;
inline constexpr std::uint32_t Lfo2OtherOffset = 63;
inline constexpr std::uint32_t Lfo2Offset = 64;
inline constexpr std::uint32_t Lfo2RateMultiplier = 65;
inline constexpr std::uint32_t Lfo2Waveform = 66;
inline constexpr std::uint32_t Lfo2TrapezoidRise = 67;
inline constexpr std::uint32_t Lfo2TrapezoidFall = 68;
inline constexpr std::uint32_t Lfo2Symmetry = 69;
inline constexpr std::uint32_t Lfo2Depth = 70;
inline constexpr std::uint32_t Lfo2Rate = 71;
inline constexpr std::uint32_t Lfo2MidiController = 72;
inline constexpr std::uint32_t Lfo2MidiRange = 73;
inline constexpr std::uint32_t VolumeLevel = 74;
inline constexpr std::uint32_t VolumeCurve = 75;
inline constexpr std::uint32_t VolumeHeelDownMute = 76;
inline constexpr std::uint32_t VolumeMidiSwitch = 77;
inline constexpr std::uint32_t VolumeMidiLevel = 78;
inline constexpr std::uint32_t VolumeEnvelopeAttack = 79;
inline constexpr std::uint32_t VolumeEnvelopeDecay = 80;
inline constexpr std::uint32_t VolumeEnvelopeSustain = 81;
inline constexpr std::uint32_t VolumeEnvelopeRelease = 82;
inline constexpr std::uint32_t VolumeEnvelopeDepth = 83;
inline constexpr std::uint32_t VolumeMidiCc = 84;
inline constexpr std::uint32_t VolumeMidiSustain = 85;
inline constexpr std::uint32_t LimiterThreshold = 86;
inline constexpr std::uint32_t LimiterRelease = 87;
inline constexpr std::uint32_t OutputLevel = 88;
inline constexpr std::uint32_t InstrumentType = 89;
inline constexpr std::uint32_t InputLevel = 90;
inline constexpr std::uint32_t BypassMode = 91;
inline constexpr std::uint32_t PedalOnOffMode = 92;
inline constexpr std::uint32_t PedalOnOffParam = 93;
inline constexpr std::uint32_t HoldTime = 94;
inline constexpr std::uint32_t PedalTravel = 95;
inline constexpr std::uint32_t Trails = 96;
inline constexpr std::uint32_t MidiChannelIn = 97;
inline constexpr std::uint32_t MidiChannelOut = 98;
inline constexpr std::uint32_t SendProgramChanges = 99;
inline constexpr std::uint32_t ExpressionController = 100;
inline constexpr std::uint32_t FootswitchController = 101;
inline constexpr std::uint32_t GateEnableController = 102;
inline constexpr std::uint32_t CompressorEnableController = 103;
inline constexpr std::uint32_t LfoEnableController = 104;
inline constexpr std::uint32_t VolumeEnableController = 105;
inline constexpr std::uint32_t LimiterEnableController = 106;
inline constexpr std::uint32_t TunerController = 107;
inline constexpr std::uint32_t MidiThru = 108;
inline constexpr std::uint32_t SendLfoMidiClock = 109;
inline constexpr std::uint32_t SendOnly7BitController = 110;
inline constexpr std::uint32_t SendMidiWhenBypassed = 111;
inline constexpr std::uint32_t MidiClockFreerun = 112;
inline constexpr std::uint32_t TunerReference = 113;
inline constexpr std::uint32_t BypassPreset = 114;
inline constexpr std::uint32_t ActiveSetlist = 115;
inline constexpr std::uint32_t DisplaySlot = 116;
inline constexpr std::uint32_t ExpressionCurve = 117;
inline constexpr std::uint32_t FootswitchAFunction = 118;
inline constexpr std::uint32_t FootswitchBFunction = 119;
inline constexpr std::uint32_t FootswitchAController = 120;
inline constexpr std::uint32_t FootswitchBController = 121;

inline constexpr std::uint32_t GateAmountLo = 122;
inline constexpr std::uint32_t GateThresholdLo = 123;
inline constexpr std::uint32_t GateAttackLo = 124;
inline constexpr std::uint32_t GateReleaseLo = 125;
inline constexpr std::uint32_t CompressorAmountLo = 126;
inline constexpr std::uint32_t CompressorThresholdLo = 127;
inline constexpr std::uint32_t CompressorAttackLo = 128;
inline constexpr std::uint32_t CompressorReleaseLo = 129;
inline constexpr std::uint32_t CompressorGainLo = 130;
inline constexpr std::uint32_t LfoTempoClockLo = 131;
inline constexpr std::uint32_t LfoLevelLo = 132;
inline constexpr std::uint32_t LfoTempoLo = 133;
inline constexpr std::uint32_t LfoDuoLo = 134;
inline constexpr std::uint32_t LfoFastLo = 135;
inline constexpr std::uint32_t LfoRetriggerLo = 136;
inline constexpr std::uint32_t LfoOpticalLo = 137;
inline constexpr std::uint32_t Lfo1PhaseLo = 138;
inline constexpr std::uint32_t Lfo1OffsetLo = 139;
inline constexpr std::uint32_t Lfo1OtherOffsetLo = 140;
inline constexpr std::uint32_t Lfo1RateMultiplierLo = 141;
inline constexpr std::uint32_t Lfo1WaveformLo = 142;
inline constexpr std::uint32_t Lfo1TrapezoidRiseLo = 143;
inline constexpr std::uint32_t Lfo1TrapezoidFallLo = 144;
inline constexpr std::uint32_t Lfo1SymmetryLo = 145;
inline constexpr std::uint32_t Lfo1DepthLo = 146;
inline constexpr std::uint32_t Lfo1RateLo = 147;
inline constexpr std::uint32_t Lfo1MidiControllerLo = 148;
inline constexpr std::uint32_t Lfo1MidiRangeLo = 149;
inline constexpr std::uint32_t Lfo2PhaseLo = 150;
inline constexpr std::uint32_t Lfo2OtherOffsetLo = 151;
inline constexpr std::uint32_t Lfo2OffsetLo = 152;
inline constexpr std::uint32_t Lfo2RateMultiplierLo = 153;
inline constexpr std::uint32_t Lfo2WaveformLo = 154;
inline constexpr std::uint32_t Lfo2TrapezoidRiseLo = 155;
inline constexpr std::uint32_t Lfo2TrapezoidFallLo = 156;
inline constexpr std::uint32_t Lfo2SymmetryLo = 157;
inline constexpr std::uint32_t Lfo2DepthLo = 158;
inline constexpr std::uint32_t Lfo2RateLo = 159;
inline constexpr std::uint32_t Lfo2MidiControllerLo = 160;
inline constexpr std::uint32_t Lfo2MidiRangeLo = 161;
inline constexpr std::uint32_t VolumeLevelLo = 162;
inline constexpr std::uint32_t VolumeCurveLo = 163;
inline constexpr std::uint32_t VolumeHeelDownMuteLo = 164;
inline constexpr std::uint32_t VolumeMidiSwitchLo = 165;
inline constexpr std::uint32_t VolumeMidiLevelLo = 166;
inline constexpr std::uint32_t VolumeEnvelopeAttackLo = 167;
inline constexpr std::uint32_t VolumeEnvelopeDecayLo = 168;
inline constexpr std::uint32_t VolumeEnvelopeSustainLo = 169;
inline constexpr std::uint32_t VolumeEnvelopeReleaseLo = 170;
inline constexpr std::uint32_t VolumeEnvelopeDepthLo = 171;
inline constexpr std::uint32_t VolumeMidiCcLo = 172;
inline constexpr std::uint32_t VolumeMidiSustainLo = 173;
inline constexpr std::uint32_t LimiterThresholdLo = 174;
inline constexpr std::uint32_t LimiterReleaseLo = 175;

inline constexpr std::uint32_t GateAmountHi = 176;
inline constexpr std::uint32_t GateThresholdHi = 177;
inline constexpr std::uint32_t GateAttackHi = 178;
inline constexpr std::uint32_t GateReleaseHi = 179;
inline constexpr std::uint32_t CompressorAmountHi = 180;
inline constexpr std::uint32_t CompressorThresholdHi = 181;
inline constexpr std::uint32_t CompressorAttackHi = 182;
inline constexpr std::uint32_t CompressorReleaseHi = 183;
inline constexpr std::uint32_t CompressorGainHi = 184;
inline constexpr std::uint32_t LfoTempoClockHi = 185;
inline constexpr std::uint32_t LfoLevelHi = 186;
inline constexpr std::uint32_t LfoTempoHi = 187;
inline constexpr std::uint32_t LfoDuoHi = 188;
inline constexpr std::uint32_t LfoFastHi = 189;
inline constexpr std::uint32_t LfoRetriggerHi = 190;
inline constexpr std::uint32_t LfoOpticalHi = 191;
inline constexpr std::uint32_t Lfo1PhaseHi = 192;
inline constexpr std::uint32_t Lfo1OffsetHi = 193;
inline constexpr std::uint32_t Lfo1OtherOffsetHi = 194;
inline constexpr std::uint32_t Lfo1RateMultiplierHi = 195;
inline constexpr std::uint32_t Lfo1WaveformHi = 196;
inline constexpr std::uint32_t Lfo1TrapezoidRiseHi = 197;
inline constexpr std::uint32_t Lfo1TrapezoidFallHi = 198;
inline constexpr std::uint32_t Lfo1SymmetryHi = 199;
inline constexpr std::uint32_t Lfo1DepthHi = 200;
inline constexpr std::uint32_t Lfo1RateHi = 201;
inline constexpr std::uint32_t Lfo1MidiControllerHi = 202;
inline constexpr std::uint32_t Lfo1MidiRangeHi = 203;
inline constexpr std::uint32_t Lfo2PhaseHi = 204;
inline constexpr std::uint32_t Lfo2OtherOffsetHi = 205;
inline constexpr std::uint32_t Lfo2OffsetHi = 206;
inline constexpr std::uint32_t Lfo2RateMultiplierHi = 207;
inline constexpr std::uint32_t Lfo2WaveformHi = 208;
inline constexpr std::uint32_t Lfo2TrapezoidRiseHi = 209;
inline constexpr std::uint32_t Lfo2TrapezoidFallHi = 210;
inline constexpr std::uint32_t Lfo2SymmetryHi = 211;
inline constexpr std::uint32_t Lfo2DepthHi = 212;
inline constexpr std::uint32_t Lfo2RateHi = 213;
inline constexpr std::uint32_t Lfo2MidiControllerHi = 214;
inline constexpr std::uint32_t Lfo2MidiRangeHi = 215;
inline constexpr std::uint32_t VolumeLevelHi = 216;
inline constexpr std::uint32_t VolumeCurveHi = 217;
inline constexpr std::uint32_t VolumeHeelDownMuteHi = 218;
inline constexpr std::uint32_t VolumeMidiSwitchHi = 219;
inline constexpr std::uint32_t VolumeMidiLevelHi = 220;
inline constexpr std::uint32_t VolumeEnvelopeAttackHi = 221;
inline constexpr std::uint32_t VolumeEnvelopeDecayHi = 222;
inline constexpr std::uint32_t VolumeEnvelopeSustainHi = 223;
inline constexpr std::uint32_t VolumeEnvelopeReleaseHi = 224;
inline constexpr std::uint32_t VolumeEnvelopeDepthHi = 225;
inline constexpr std::uint32_t VolumeMidiCcHi = 226;
inline constexpr std::uint32_t VolumeMidiSustainHi = 227;
inline constexpr std::uint32_t LimiterThresholdHi = 228;
inline constexpr std::uint32_t LimiterReleaseHi = 229;

inline constexpr std::uint32_t SetlistDescription = 230;
inline constexpr std::uint32_t SetlistSlot1Preset = 231;
inline constexpr std::uint32_t SetlistSlot2Preset = 232;
inline constexpr std::uint32_t SetlistSlot3Preset = 233;
inline constexpr std::uint32_t SetlistSlot4Preset = 234;
inline constexpr std::uint32_t SetlistSlot5Preset = 235;
inline constexpr std::uint32_t SetlistSlot6Preset = 236;
inline constexpr std::uint32_t SetlistSlot7Preset = 237;
inline constexpr std::uint32_t SetlistSlot8Preset = 238;
inline constexpr std::uint32_t SetlistSlot9Preset = 239;
inline constexpr std::uint32_t SetlistSlot10Preset = 240;
inline constexpr std::uint32_t SetlistSlot11Preset = 241;
inline constexpr std::uint32_t SetlistSlot12Preset = 242;
inline constexpr std::uint32_t SetlistSlot13Preset = 243;
inline constexpr std::uint32_t SetlistSlot14Preset = 244;
inline constexpr std::uint32_t SetlistSlot15Preset = 245;
inline constexpr std::uint32_t SetlistSlot16Preset = 246;
inline constexpr std::uint32_t SetlistSlot17Preset = 247;
inline constexpr std::uint32_t SetlistSlot18Preset = 248;
inline constexpr std::uint32_t SetlistSlot19Preset = 249;
inline constexpr std::uint32_t SetlistSlot20Preset = 250;
inline constexpr std::uint32_t SetlistSlot1Program = 251;
inline constexpr std::uint32_t SetlistSlot2Program = 252;
inline constexpr std::uint32_t SetlistSlot3Program = 253;
inline constexpr std::uint32_t SetlistSlot4Program = 254;
inline constexpr std::uint32_t SetlistSlot5Program = 255;
inline constexpr std::uint32_t SetlistSlot6Program = 256;
inline constexpr std::uint32_t SetlistSlot7Program = 257;
inline constexpr std::uint32_t SetlistSlot8Program = 258;
inline constexpr std::uint32_t SetlistSlot9Program = 259;
inline constexpr std::uint32_t SetlistSlot10Program = 260;
inline constexpr std::uint32_t SetlistSlot11Program = 261;
inline constexpr std::uint32_t SetlistSlot12Program = 262;
inline constexpr std::uint32_t SetlistSlot13Program = 263;
inline constexpr std::uint32_t SetlistSlot14Program = 264;
inline constexpr std::uint32_t SetlistSlot15Program = 265;
inline constexpr std::uint32_t SetlistSlot16Program = 266;
inline constexpr std::uint32_t SetlistSlot17Program = 267;
inline constexpr std::uint32_t SetlistSlot18Program = 268;
inline constexpr std::uint32_t SetlistSlot19Program = 269;
inline constexpr std::uint32_t SetlistSlot20Program = 270;
inline constexpr std::uint32_t SetlistSlot1Button = 271;
inline constexpr std::uint32_t SetlistSlot2Button = 272;
inline constexpr std::uint32_t SetlistSlot3Button = 273;
inline constexpr std::uint32_t SetlistSlot4Button = 274;
inline constexpr std::uint32_t SetlistSlot5Button = 275;
inline constexpr std::uint32_t SetlistSlot6Button = 276;
inline constexpr std::uint32_t SetlistSlot7Button = 277;
inline constexpr std::uint32_t SetlistSlot8Button = 278;
inline constexpr std::uint32_t SetlistSlot9Button = 279;
inline constexpr std::uint32_t SetlistSlot10Button = 280;
inline constexpr std::uint32_t SetlistSlot11Button = 281;
inline constexpr std::uint32_t SetlistSlot12Button = 282;
inline constexpr std::uint32_t SetlistSlot13Button = 283;
inline constexpr std::uint32_t SetlistSlot14Button = 284;
inline constexpr std::uint32_t SetlistSlot15Button = 285;
inline constexpr std::uint32_t SetlistSlot16Button = 286;
inline constexpr std::uint32_t SetlistSlot17Button = 287;
inline constexpr std::uint32_t SetlistSlot18Button = 288;
inline constexpr std::uint32_t SetlistSlot19Button = 289;
inline constexpr std::uint32_t SetlistSlot20Button = 290;

// Created but never registered: they lie beyond the manager's capacity.
inline constexpr std::uint32_t PresetUp = 314;
inline constexpr std::uint32_t PresetDown = 315;

} // namespace Param
