/*
 * Builds, byte by byte, the file content that preset tests compare with or feed to the reader, and
 * supplies the fixture they run in. The small writers append to a caller's vector, and the chunk
 * and file headers are made from them. Separate tables pair record ids with parameter indexes;
 * ExpectedBlock joins those tables with TestValue to give one whole preset block. FilesTest puts
 * the same TestValue numbers into the device model, so written output and hand-made bytes can be
 * matched. In the other direction, its Read applies bytes to the model while value changes collect
 * in Changes.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "device/BriskoProcess.h"
#include "device/DeviceAddressTable.h"
#include "device/PresetFile.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"
#include "tests/framework/CoreFixture.h"

namespace filestest {

// Little-endian byte builders for files written by hand in the tests.
// A file's bytes, none when it cannot be read.
inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    // Binary mode keeps the bytes exact, with no newline translation on platforms that do it. If
    // the open fails, the stream iterator is at its end at once, which gives the empty result.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the low 16 bits, so a negative value is stored in two's complement: -1000 becomes 18 FC.
inline void U16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
inline void U32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}
// Copies exactly size bytes without looking for a terminator, so text must have that many readable
// bytes.
inline void Text(std::vector<std::uint8_t>& out, const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(text[i]));
}
// Appends 16 bytes: tag, size, a zero word and version. The size counts the payload that follows,
// not this header.
inline void ChunkHeader(std::vector<std::uint8_t>& out, const char* tag, std::uint32_t size,
                        std::uint32_t version = 1) {
    Text(out, tag, 4);
    U32(out, size);
    U32(out, 0);
    U32(out, version);
}
// Appends 28 bytes. The kind must supply 16 readable bytes, so a shorter name has to be padded by
// the caller.
inline void FileHeader(std::vector<std::uint8_t>& out, const char* kind, std::uint32_t version = 1,
                       std::uint32_t magic = 0xD01B60D6) {
    Text(out, kind, 16);
    U32(out, magic);
    U32(out, 0);
    U32(out, version);
}
// A record chunk from (id, value) pairs.
inline void RecordChunk(std::vector<std::uint8_t>& out, const char* tag,
                        const std::vector<std::pair<int, int>>& records, std::uint32_t version = 1) {
    // Each record takes four bytes, a 16-bit id and a 16-bit value, so 12 records give a size of
    // 48.
    ChunkHeader(out, tag, static_cast<std::uint32_t>(4 * records.size()), version);
    for (const auto& [id, value] : records) {
        U16(out, id);
        U16(out, value);
    }
}

// The value every test puts into parameter i before writing: distinct and of both signs.
inline int TestValue(std::uint32_t index) {
    // Results run from -1000 to 1000, which fits a 16-bit record. Since 37 and 2001 share no
    // factor, values repeat only after 2001 consecutive indexes. Index 100 gives 3700 % 2001 -
    // 1000 = 699.
    return static_cast<int>((index * 37) % 2001) - 1000;
}

// A device model whose main page holds one control for every device parameter and its layer
// copies (range -32768..32767), with the value changes that reach the top recorded as
// the editor would see them.
class FilesTest : public CoreTest {
protected:
    void SetUp() override {
        Process.CreateParameters();
        Page = new Probe(0, 0, 640, 650);
        Manager.AddChild(Page);
        for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i)
            Page->AddChild(new CControl(i, {0, 0, 4, 4}, -32768, 32767, 0, nullptr, 0));
        Process.Root = &Manager;
        // Installed after the controls are added, so nothing sent while the page is being built
        // ends up in Changes.
        Manager.OnHandle = [this](CCMsg* message) {
            if (message->Code == CCMSG_VALUE_CHANGED) {
                Changes.emplace_back(message->Param1, static_cast<std::int32_t>(message->Param2));
                // The editor stores the new value in the model, as its handler does.
                if (ModelFollowsControls)
                    Process.GetParameterManager()->SetValue(
                        static_cast<std::int32_t>(message->Param1),
                        static_cast<float>(static_cast<std::int32_t>(message->Param2)));
            }
            return false;
        };
    }

    // Writes straight to the parameter manager and leaves the controls alone, so a test can give
    // the model and the controls different contents.
    void SetModelValues() {
        for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i)
            Process.GetParameterManager()->SetValue(static_cast<std::int32_t>(i),
                                                    static_cast<float>(TestValue(i)));
    }
    int ControlValue(std::uint32_t index) {
        // The lookup result is dereferenced unchecked, so index must lie in the range for which
        // SetUp made controls.
        return Process.Controls().GetControlForParam(index)->Value;
    }
    // Any value-change message this sends up to Manager is recorded in Changes too, so a test
    // interested in later changes should clear the list first.
    void SetAllControls(int value) {
        for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i)
            Process.Controls().GetControlForParam(i)->SetValue(value, {});
    }

    // Reads one block of the bytes from offset, applying it.
    PresetReadResult Read(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
        PresetFileReader reader(bytes);
        reader.Seek(offset);
        const PresetReadResult result = ReadPreset(Process, reader);
        // Stored whatever the result is, so a test can check where reading stopped after a failure
        // as well as after a success.
        EndPosition = reader.Position();
        return result;
    }

    // Declared before Process and therefore destroyed after it, so Process.Root stays valid for as
    // long as Process exists.
    TestManager Manager{640, 650};
    BriskoProcess Process;
    Probe* Page = nullptr;
    std::vector<std::pair<std::uint32_t, std::int32_t>> Changes;
    // While false, control changes are recorded but not copied to the model by the handler; a test
    // sets it to true when the model has to keep up.
    bool ModelFollowsControls = false;
    std::size_t EndPosition = 0;
};

// The record layout of one preset block as the file format lays it down: for each chunk, its
// records as (record id, parameter index), in the order they are written. Kept here as data,
// apart from the code under test.
struct ExpectedChunk {
    const char* Tag;
    std::vector<std::pair<int, int>> Records;
};

// Turns each record into three neighbours: base, Lo copy, Hi copy. The ids used here are below
// 0x2000, so the OR simply adds a layer bit: 201 also yields 8393 and 16585.
inline std::vector<std::pair<int, int>> Layered(std::vector<std::pair<int, int>> plain) {
    std::vector<std::pair<int, int>> records;
    for (const auto& [id, index] : plain) {
        records.emplace_back(id, index);
        records.emplace_back(id | 0x2000, Param::Lo(index));
        records.emplace_back(id | 0x4000, Param::Hi(index));
    }
    return records;
}

inline std::vector<ExpectedChunk> ExpectedPresetChunks() {
    std::vector<ExpectedChunk> chunks;
    const char* fx[] = {"fxga", "fxco", "fxlf", "fxvo", "fxli"};
    // Relies on the five effects' parameters lying in consecutive groups of four, in the order of
    // the tags. For k = 2, "fxlf" starts at GateEnable + 8. These records have no layer copies.
    for (int k = 0; k < 5; ++k)
        chunks.push_back({fx[k],
                          {{101, Param::GateEnable + 4 * k},
                           {102, Param::GateSource + 4 * k},
                           {103, Param::GateEnvelopeParam + 4 * k},
                           {104, Param::GateMidiController + 4 * k}}});
    chunks.push_back({"gate", Layered({{201, Param::GateAmount},
                                       {202, Param::GateThreshold},
                                       {203, Param::GateAttack},
                                       {204, Param::GateRelease}})});
    chunks.push_back({"comp", Layered({{301, Param::CompressorAmount},
                                       {302, Param::CompressorThreshold},
                                       {303, Param::CompressorAttack},
                                       {304, Param::CompressorRelease},
                                       {305, Param::CompressorGain}})});
    // Ids are deliberately out of numeric order here and in "volm"; the sequence is part of what
    // is compared, so sorting them would change the expected bytes.
    chunks.push_back({"lfoc", Layered({{401, Param::LfoTempoClock},
                                       {405, Param::LfoLevel},
                                       {402, Param::LfoTempo},
                                       {403, Param::LfoDuo},
                                       {407, Param::LfoFast},
                                       {404, Param::LfoRetrigger},
                                       {406, Param::LfoOptical}})});
    std::vector<std::pair<int, int>> lfo0, lfo1;
    // Needs each LFO's twelve parameters to be consecutive from its Phase; ids run from 501 to 512
    // in both chunks, and the tag tells them apart.
    for (int n = 0; n < 12; ++n) {
        lfo0.emplace_back(501 + n, Param::Lfo1Phase + n);
        lfo1.emplace_back(501 + n, Param::Lfo2Phase + n);
    }
    chunks.push_back({"lfo0", Layered(lfo0)});
    chunks.push_back({"lfo1", Layered(lfo1)});
    chunks.push_back({"volm", Layered({{601, Param::VolumeLevel},
                                       {602, Param::VolumeCurve},
                                       {612, Param::VolumeHeelDownMute},
                                       {603, Param::VolumeMidiSwitch},
                                       {604, Param::VolumeMidiLevel},
                                       {605, Param::VolumeEnvelopeAttack},
                                       {606, Param::VolumeEnvelopeDecay},
                                       {607, Param::VolumeEnvelopeSustain},
                                       {608, Param::VolumeEnvelopeRelease},
                                       {609, Param::VolumeEnvelopeDepth},
                                       {610, Param::VolumeMidiCc},
                                       {611, Param::VolumeMidiSustain}})});
    chunks.push_back(
        {"limt", Layered({{701, Param::LimiterThreshold}, {702, Param::LimiterRelease}})});
    // This inner chunk has the same tag as the outer block but holds just four plain records.
    chunks.push_back({"pret",
                      {{801, Param::PresetMidiOutChannel},
                       {802, Param::PresetExpressionController},
                       {803, Param::PresetRangeLow},
                       {804, Param::PresetRangeHigh}}});
    return chunks;
}

// The "cust" records in the order they are written, (record id, parameter index).
inline std::vector<std::pair<int, int>> ExpectedCustRecords() {
    std::vector<std::pair<int, int>> records;
    // Ids 1 to 19 map to consecutive parameters from OutputLevel, so id 19 is OutputLevel + 18.
    // The remaining ids, 20 to 34, follow in an order of their own.
    for (int n = 1; n <= 19; ++n)
        records.emplace_back(n, Param::OutputLevel + (n - 1));
    const std::pair<int, int> rest[] = {
        {22, Param::TunerController},      {20, Param::MidiThru},
        {26, Param::SendLfoMidiClock},     {27, Param::SendOnly7BitController},
        {34, Param::SendMidiWhenBypassed}, {28, Param::MidiClockFreerun},
        {23, Param::TunerReference},       {21, Param::BypassPreset},
        {24, Param::ActiveSetlist},        {25, Param::DisplaySlot},
        {29, Param::ExpressionCurve},      {30, Param::FootswitchAFunction},
        {31, Param::FootswitchBFunction},  {32, Param::FootswitchAController},
        {33, Param::FootswitchBController}};
    records.insert(records.end(), std::begin(rest), std::end(rest));
    return records;
}

// One preset block with the test values, by hand: outer "pret", "name", then the chunks.
inline std::vector<std::uint8_t> ExpectedBlock(const char* tag, const char* name, bool inUse,
                                               std::uint32_t outerVersion = 1) {
    // The body is built first because the outer header must state its size. With 44 bytes for
    // "name", 13 chunk headers and 186 records, that is 44 + 208 + 744 = 996.
    std::vector<std::uint8_t> body;
    ChunkHeader(body, "name", 28);
    // Zero filling supplies the padding, as the copies below leave out the terminators. The tag
    // has bytes 0 to 3 and the name starts at 4; the flag at 25 leaves the name at most 21 bytes.
    // Lengths are not checked, so callers must keep to these limits.
    char nameBody[28] = {};
    std::memcpy(nameBody, tag, std::strlen(tag));
    std::memcpy(nameBody + 4, name, std::strlen(name));
    nameBody[25] = inUse ? 1 : 0;
    Text(body, nameBody, 28);
    for (const ExpectedChunk& chunk : ExpectedPresetChunks()) {
        std::vector<std::pair<int, int>> records;
        for (const auto& [id, index] : chunk.Records)
            records.emplace_back(id, TestValue(static_cast<std::uint32_t>(index)));
        RecordChunk(body, chunk.Tag, records);
    }
    std::vector<std::uint8_t> block;
    // outerVersion affects this header alone; the chunks inside keep version 1.
    ChunkHeader(block, "pret", static_cast<std::uint32_t>(body.size()), outerVersion);
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

} // namespace filestest
