#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/CHidDevice.h"
#include "device/PedalState.h"
#include "model/ParameterIndex.h"
#include "platform/Hid.h"
#include "simulator/InProcessPedal.h"
#include "tests/files/FilesFixture.h"

using namespace filestest;

namespace {

std::vector<std::uint8_t> WrittenPresetFile(BriskoProcess& process, const PresetIdentity& identity) {
    PresetFileBytes file;
    WriteFileHeader(presetfile::PresetKind, file);
    WritePresetBlock(process, identity, file);
    return file;
}

PresetIdentity Identity(const char* tag, const char* name, bool inUse) {
    PresetIdentity identity;
    std::snprintf(identity.Tag, sizeof identity.Tag, "%s", tag);
    std::snprintf(identity.Name, sizeof identity.Name, "%s", name);
    identity.InUse = inUse;
    return identity;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A block as the format lays it down, without the chunk of the given tag (the last one of that
// tag when there are two, so "pret" drops the closing record chunk).
std::vector<std::uint8_t> BlockWithout(const char* dropped, const char* name = "Block") {
    std::vector<std::uint8_t> body;
    if (std::strcmp(dropped, "name") != 0) {
        ChunkHeader(body, "name", 28);
        char nameBody[28] = {'T', 'A', 'G'};
        std::strncpy(nameBody + 4, name, 20);
        nameBody[25] = 1;
        Text(body, nameBody, 28);
    }
    for (const ExpectedChunk& chunk : ExpectedPresetChunks()) {
        if (std::strcmp(chunk.Tag, dropped) == 0)
            continue;
        std::vector<std::pair<int, int>> records;
        for (const auto& [id, index] : chunk.Records)
            records.emplace_back(id, TestValue(static_cast<std::uint32_t>(index)));
        RecordChunk(body, chunk.Tag, records);
    }
    std::vector<std::uint8_t> block;
    ChunkHeader(block, "pret", static_cast<std::uint32_t>(body.size()));
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

bool ChangedIndex(const std::vector<std::pair<std::uint32_t, std::int32_t>>& changes,
                  std::uint32_t index) {
    for (const auto& change : changes)
        if (change.first == index)
            return true;
    return false;
}

} // namespace

TEST_F(FilesTest, PresetFileIsWrittenByteForByte) {
    SetModelValues();
    const std::vector<std::uint8_t> written =
        WrittenPresetFile(Process, Identity("ABC", "Crunch Lead", true));

    std::vector<std::uint8_t> expected;
    FileHeader(expected, "KESTRO-BRISKO-pr");
    const std::vector<std::uint8_t> block = ExpectedBlock("ABC", "Crunch Lead", true);
    expected.insert(expected.end(), block.begin(), block.end());

    // The layout is written out here on its own, not made from the setting table, so that a fault
    // of the table shows. Its own sizes are checked before the code is compared.
    ASSERT_EQ(expected.size(), 1040u);
    ASSERT_EQ(written.size(), 1040u);
    EXPECT_EQ(U32At(written, 28 + 4), 996u);
    EXPECT_EQ(written, expected);
}

TEST_F(FilesTest, VolumeCurveIsWrittenAsTheMenuIndex) {
    // The model holds the curve shifted by 9 (pedal -9 is menu item 0); the file keeps the shift.
    Process.GetParameterManager()->SetValue(Param::VolumeCurve, 0.0f);
    Process.GetParameterManager()->SetValue(Param::Lo(Param::VolumeCurve), 4.0f);
    Process.GetParameterManager()->SetValue(Param::VolumeLevel,
                                            70000.0f); // beyond 16 bits: held, not wrapped
    const std::vector<std::uint8_t> written =
        WrittenPresetFile(Process, Identity("VOL", "", false));
    PresetFileReader reader(written);
    reader.Seek(28 + 16);
    PresetChunkHeader header;
    ASSERT_TRUE(FindChunk(reader, presetfile::Tag("volm"), header));
    std::vector<PresetRecord> records;
    ASSERT_EQ(ReadRecords(reader, header, records), 36u);
    EXPECT_EQ(records[0].Id, 601);
    EXPECT_EQ(records[0].Value, 32767);
    EXPECT_EQ(records[3].Id, 602);
    EXPECT_EQ(records[3].Value, 0);
    EXPECT_EQ(records[4].Id, 602 | 0x2000);
    EXPECT_EQ(records[4].Value, 4);
}

TEST_F(FilesTest, ReadingBackAppliesEveryRecordThroughTheControls) {
    SetModelValues();
    const std::vector<std::uint8_t> written =
        WrittenPresetFile(Process, Identity("ABC", "Crunch Lead", true));

    const PresetReadResult read = Read(written, 28);
    ASSERT_TRUE(read.Ok);
    EXPECT_FALSE(read.Newer);
    EXPECT_EQ(EndPosition, presetfile::PresetFileSize);
    EXPECT_STREQ(read.Identity.Tag, "ABC");
    EXPECT_STREQ(read.Identity.Name, "Crunch Lead");
    EXPECT_TRUE(read.Identity.InUse);
    for (std::uint32_t i = Param::PresetMidiOutChannel; i <= Param::Hi(Param::LimiterRelease);
         ++i) {
        // The global settings are not part of a preset.
        const bool inBlock = i <= Param::LimiterRelease || i >= Param::Lo(Param::GateAmount);
        EXPECT_EQ(ControlValue(i), inBlock ? TestValue(i) : 0) << "parameter " << i;
        // Each value that changed reached the editor as the user's change would.
        if (inBlock && TestValue(i) != 0) {
            EXPECT_TRUE(ChangedIndex(Changes, i)) << "parameter " << i;
        }
    }

    // Read again: nothing differs, so nothing is sent; the forced form sends every record.
    Changes.clear();
    ASSERT_TRUE(Read(written, 28).Ok);
    EXPECT_TRUE(Changes.empty());
    PresetFileReader reader(written);
    reader.Seek(28);
    ASSERT_TRUE(ReadPreset(Process, reader, ApplyMode::Forced).Ok);
    EXPECT_EQ(Changes.size(),
              SettingCount - SettingsInChunk(presetfile::Tag("cust")) + 2 * LayeredFieldCount);
}

TEST_F(FilesTest, BlockOfANewerVersionIsSkippedAndTheNextOneRead) {
    SetModelValues();
    std::vector<std::uint8_t> bytes;
    FileHeader(bytes, "KESTRO-BRISKO-al");
    const std::vector<std::uint8_t> newerBlock = ExpectedBlock("NEW", "From the future", true, 2);
    const std::vector<std::uint8_t> block = ExpectedBlock("OLD", "Second", true);
    bytes.insert(bytes.end(), newerBlock.begin(), newerBlock.end());
    bytes.insert(bytes.end(), block.begin(), block.end());

    PresetReadResult read = Read(bytes, 28);
    ASSERT_TRUE(read.Ok);
    EXPECT_TRUE(read.Newer);
    EXPECT_EQ(EndPosition, 28u + 16 + 996);
    EXPECT_TRUE(Changes.empty());
    EXPECT_STREQ(read.Identity.Name, "");

    read = Read(bytes, EndPosition);
    ASSERT_TRUE(read.Ok);
    EXPECT_FALSE(read.Newer);
    EXPECT_STREQ(read.Identity.Name, "Second");
    EXPECT_EQ(ControlValue(Param::GateAmount), TestValue(Param::GateAmount));
}

TEST_F(FilesTest, BlockWithAMissingChunkIsRefusedWhole) {
    const char* dropped[] = {"pret", "comp", "fxga", "name", "limt"};
    for (const char* tag : dropped) {
        SCOPED_TRACE(tag);
        SetAllControls(0);
        Changes.clear();
        std::vector<std::uint8_t> bytes;
        FileHeader(bytes, "KESTRO-BRISKO-pr");
        const std::vector<std::uint8_t> block = BlockWithout(tag);
        bytes.insert(bytes.end(), block.begin(), block.end());
        const PresetReadResult read = Read(bytes, 28);
        EXPECT_FALSE(read.Ok);
        EXPECT_FALSE(read.Newer);
        EXPECT_EQ(EndPosition, bytes.size());
        // Nothing of the block reached a control, nor its name the result.
        EXPECT_TRUE(Changes.empty());
        EXPECT_STREQ(read.Identity.Name, "");
    }
}

TEST_F(FilesTest, DamagedBlockNeverReadsIntoTheNextOne) {
    // Without its closing chunk the first block would find the second block's outer "pret":
    // the search stays inside the block, and the second block is still read whole.
    std::vector<std::uint8_t> bytes;
    FileHeader(bytes, "KESTRO-BRISKO-al");
    const std::vector<std::uint8_t> first = BlockWithout("pret", "First");
    const std::vector<std::uint8_t> second = BlockWithout("none", "Second");
    bytes.insert(bytes.end(), first.begin(), first.end());
    bytes.insert(bytes.end(), second.begin(), second.end());

    EXPECT_FALSE(Read(bytes, 28).Ok);
    EXPECT_EQ(EndPosition, 28 + first.size());
    EXPECT_TRUE(Changes.empty());

    const PresetReadResult read = Read(bytes, EndPosition);
    EXPECT_TRUE(read.Ok);
    EXPECT_STREQ(read.Identity.Name, "Second");
    EXPECT_EQ(EndPosition, bytes.size());
    EXPECT_EQ(ControlValue(Param::PresetMidiOutChannel), TestValue(Param::PresetMidiOutChannel));
}

TEST_F(FilesTest, RecordsReachTheirParametersAndNoOthers) {
    struct Case {
        const char* Name;
        std::uint32_t (*Map)(std::uint32_t);
        bool Layered;
        int Id;
        int Value;
        std::vector<std::pair<std::uint32_t, std::int32_t>> Expected;
    };
    const Case cases[] = {
        {"volm 612 is the heel-down mute",
         VolmRecordToParam,
         true,
         612,
         1,
         {{Param::VolumeHeelDownMute, 1}}},
        {"gate Lo",
         GateRecordToParam,
         true,
         0x2000 | 201,
         -12,
         {{Param::Lo(Param::GateAmount), -12}}},
        {"gate Hi",
         GateRecordToParam,
         true,
         0x4000 | 204,
         33,
         {{Param::Hi(Param::GateRelease), 33}}},
        {"both layer bits reach both copies",
         GateRecordToParam,
         true,
         0x6000 | 202,
         7,
         {{Param::Lo(Param::GateThreshold), 7}, {Param::Hi(Param::GateThreshold), 7}}},
        {"unknown volm id", VolmRecordToParam, true, 999, 5, {}},
        {"lfoc ids out of order", LfocRecordToParam, true, 405, 9, {{Param::LfoLevel, 9}}},
        {"lfo1 section", Lfo1RecordToParam, true, 512, 3, {{Param::Lfo2MidiRange, 3}}},
        {"cust", CustRecordToParam, false, 20, 1, {{Param::MidiThru, 1}}},
        {"cust with a layer bit", CustRecordToParam, false, 0x2000 | 1, 5, {}},
        {"cust with a high layer bit", CustRecordToParam, false, 0x4000 | 19, 5, {}},
        {"pret", PretRecordToParam, false, 803, 64, {{Param::PresetRangeLow, 64}}},
        {"pret with a layer bit", PretRecordToParam, false, 0x2000 | 801, 3, {}},
        {"record id 0", GateRecordToParam, true, 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetAllControls(0);
        Changes.clear();
        std::vector<std::uint8_t> bytes;
        RecordChunk(bytes, "test", {{c.Id, c.Value}});
        PresetFileReader reader(bytes);
        PresetChunkHeader header;
        ASSERT_TRUE(FindChunk(reader, presetfile::Tag("test"), header));
        ApplyMappedRecords(Process, reader, header, c.Map, c.Layered);
        EXPECT_EQ(Changes, c.Expected);
    }
    SetAllControls(0);
    Changes.clear();
    std::vector<std::uint8_t> bytes;
    RecordChunk(bytes, "fxlf", {{101, 1}, {104, 20}, {105, 4}, {100, 4}});
    PresetFileReader reader(bytes);
    PresetChunkHeader header;
    ASSERT_TRUE(FindChunk(reader, presetfile::Tag("fxlf"), header));
    ApplyFxRecords(Process, reader, header, 2);
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {
        {Param::LfoEnable, 1}, {Param::LfoMidiController, 20}};
    EXPECT_EQ(Changes, expected);
    EXPECT_EQ(FxRecordToParam(101, 5), 0u);
}

TEST_F(FilesTest, ChunkSizesAreCheckedBeforeAnythingIsReadOrAllocated) {
    struct Case {
        const char* Name;
        std::uint32_t BodySize;
        std::size_t BodyBytes; // what really follows the header
        bool Found;
        std::size_t Records;
    };
    const Case cases[] = {
        {"exact", 8, 8, true, 2},
        {"odd size: the partial record is passed over", 6, 8, true, 1},
        {"empty", 0, 0, true, 0},
        {"larger than what remains", 12, 8, true, 0},
        {"huge", 0xFFFFFFF0u, 8, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> bytes;
        ChunkHeader(bytes, "volm", c.BodySize);
        for (std::size_t i = 0; i < c.BodyBytes / 4; ++i) {
            U16(bytes, 601);
            U16(bytes, 5);
        }
        PresetFileReader reader(bytes);
        PresetChunkHeader header;
        ASSERT_EQ(FindChunk(reader, presetfile::Tag("volm"), header), c.Found);
        std::vector<PresetRecord> records;
        EXPECT_EQ(ReadRecords(reader, header, records), c.Records);
        EXPECT_EQ(records.size(), c.Records);
        EXPECT_LE(reader.Position(), bytes.size());
    }

    // A chunk of another tag whose size runs past the end ends the search where it began, and
    // sizes that would wrap a 32-bit offset never move the search backwards.
    for (std::uint32_t size : {0xFFFFFFF0u, 0x80000000u, 0xFFFFFFFFu, 17u}) {
        std::vector<std::uint8_t> bytes;
        ChunkHeader(bytes, "junk", size);
        ChunkHeader(bytes, "volm", 0);
        PresetFileReader reader(bytes);
        PresetChunkHeader header;
        EXPECT_FALSE(FindChunk(reader, presetfile::Tag("volm"), header));
        EXPECT_EQ(reader.Position(), 0u);
    }
    std::vector<std::uint8_t> bytes;
    ChunkHeader(bytes, "junk", 4);
    U32(bytes, 0);
    ChunkHeader(bytes, "volm", 0);
    PresetFileReader reader(bytes);
    PresetChunkHeader header;
    EXPECT_TRUE(FindChunk(reader, presetfile::Tag("volm"), header));
    EXPECT_EQ(reader.Position(), bytes.size());
}

TEST_F(FilesTest, BlockThatRunsPastTheEndIsNotRead) {
    SetModelValues();
    std::vector<std::uint8_t> bytes = WrittenPresetFile(Process, Identity("ABC", "Cut", true));
    bytes.resize(bytes.size() - 3);
    EXPECT_FALSE(Read(bytes, 28).Ok);
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(EndPosition, bytes.size());
}

// A record chunk whose size is no multiple of 4 holds size / 4 records and spare bytes that are
// skipped with its body; a body that runs past its block is damage all the same.
TEST_F(FilesTest, SpareBytesOfARecordChunkAreSkippedButABodyPastItsBlockIsDamage) {
    struct Case {
        const char* Name;
        std::uint32_t Spare; // bytes after the "gate" records, counted in its size
        std::uint32_t Past;  // bytes the closing chunk claims beyond the end of its block
        bool Ok;
    };
    const Case cases[] = {
        {"one spare byte", 1, 0, true},
        {"two spare bytes", 2, 0, true},
        {"three spare bytes", 3, 0, true},
        {"a body past its block", 0, 2, false},
        {"spare bytes and a body past its block", 3, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetAllControls(0);
        Changes.clear();
        std::vector<std::uint8_t> body;
        ChunkHeader(body, "name", 28);
        char nameBody[28] = {'T', 'A', 'G', 0, 'S', 'p', 'a', 'r', 'e'};
        nameBody[25] = 1;
        Text(body, nameBody, 28);
        for (const ExpectedChunk& chunk : ExpectedPresetChunks()) {
            std::vector<std::pair<int, int>> records;
            for (const auto& [id, index] : chunk.Records)
                records.emplace_back(id, TestValue(static_cast<std::uint32_t>(index)));
            const std::size_t at = body.size();
            RecordChunk(body, chunk.Tag, records);
            std::uint32_t size = static_cast<std::uint32_t>(4 * records.size());
            if (std::strcmp(chunk.Tag, "gate") == 0) {
                // Spare bytes that would read as a record for the gate's amount, were they read.
                const std::uint8_t spare[3] = {201 & 0xFF, 201 >> 8, 0x55};
                body.insert(body.end(), spare, spare + c.Spare);
                size += c.Spare;
            }
            // The closing chunk claims bytes of the block behind it.
            if (std::strcmp(chunk.Tag, "pret") == 0)
                size += c.Past;
            for (int i = 0; i < 4; ++i)
                body[at + 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        std::vector<std::uint8_t> bytes;
        FileHeader(bytes, "KESTRO-BRISKO-pr");
        ChunkHeader(bytes, "pret", static_cast<std::uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        // A second block behind it, so that a body past the first block has bytes to run into.
        const std::vector<std::uint8_t> next = ExpectedBlock("NXT", "Next", true);
        bytes.insert(bytes.end(), next.begin(), next.end());

        const PresetReadResult read = Read(bytes, 28);
        EXPECT_EQ(read.Ok, c.Ok);
        EXPECT_EQ(EndPosition, 28 + 16 + body.size()) << "the next block starts where it is";
        if (c.Ok) {
            EXPECT_STREQ(read.Identity.Name, "Spare");
            EXPECT_EQ(ControlValue(Param::GateAmount), TestValue(Param::GateAmount));
            EXPECT_EQ(ControlValue(Param::GateRelease), TestValue(Param::GateRelease))
                << "the gate's last record";
            EXPECT_EQ(ControlValue(Param::CompressorAmount), TestValue(Param::CompressorAmount))
                << "the chunk after the spare bytes";
            EXPECT_EQ(ControlValue(Param::PresetMidiOutChannel),
                      TestValue(Param::PresetMidiOutChannel))
                << "the closing chunk";
        } else {
            EXPECT_TRUE(Changes.empty());
        }
    }
}

TEST_F(FilesTest, NameChunkGivesTerminatedPrintableTexts) {
    SetModelValues();
    std::vector<std::uint8_t> bytes = WrittenPresetFile(Process, Identity("ABC", "x", true));
    // Tag and name without terminators, with control and high bytes.
    const std::size_t name = 28 + 16 + 16;
    const char raw[25] = {'A', '\x01', 'C', 'D', 'N', '\x7F', 'm', '\xE9', 'e', 'e', 'e', 'e', 'e',
                          'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e'};
    std::memcpy(bytes.data() + name, raw, sizeof raw);
    const PresetReadResult read = Read(bytes, 28);
    ASSERT_TRUE(read.Ok);
    EXPECT_STREQ(read.Identity.Tag, "A C");
    EXPECT_STREQ(read.Identity.Name, "N m eeeeeeeeeeeeeeee");
    EXPECT_EQ(std::strlen(read.Identity.Name), 20u);

    // A name chunk of another version is skipped: newer, and the texts stay empty.
    bytes[28 + 16 + 12] = 2;
    const PresetReadResult skipped = Read(bytes, 28);
    EXPECT_TRUE(skipped.Ok);
    EXPECT_TRUE(skipped.Newer);
    EXPECT_FALSE(skipped.NameRead);
    EXPECT_FALSE(skipped.Identity.InUse);
    EXPECT_STREQ(skipped.Identity.Name, "");

    // A name chunk too short for its fields makes the block invalid.
    bytes[28 + 16 + 12] = 1;
    bytes[28 + 16 + 4] = 10;
    EXPECT_FALSE(Read(bytes, 28).Ok);
}

TEST_F(FilesTest, FileHeaderIsReadOnlyWhole) {
    std::vector<std::uint8_t> bytes;
    FileHeader(bytes, "KESTRO-BRISKO-al", 7, 0x12345678);
    PresetFileHeader header;
    {
        PresetFileReader reader(std::span<const std::uint8_t>(bytes).first(27));
        EXPECT_FALSE(ReadFileHeader(reader, header));
    }
    PresetFileReader reader(bytes);
    ASSERT_TRUE(ReadFileHeader(reader, header));
    EXPECT_TRUE(header.IsKind(presetfile::BackupKind));
    EXPECT_FALSE(header.IsKind(presetfile::PresetKind));
    EXPECT_EQ(header.Magic, 0x12345678u);
    EXPECT_EQ(header.Version, 7u);
}

namespace {

// The device model with an in-process pedal open, for what the file sends straight to it.
class SetlistFileTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        Plugged = std::make_unique<simulator::InProcessPedal>();
        ASSERT_EQ(Process.Link().Open(
                      PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
                  HidOpen::Opened);
        Process.FollowPedal().SetConnected(true);
        Process.FollowPedal().ResetSetlists(13, 20);
        Process.FollowPedal().SetFactoryPresetCount(
            static_cast<std::uint8_t>(simulator::FactoryPresetCountDefault()));
    }
    void TearDown() override {
        EXPECT_TRUE(Plugged->Pedal().ProtocolErrors().empty());
        Process.Link().Close();
        HidDeviceRegistry.clear();
        Plugged.reset();
    }
    std::unique_ptr<simulator::InProcessPedal> Plugged;
};

} // namespace

TEST_F(SetlistFileTest, SetlistChunkIsWrittenInSetlistAndSlotOrder) {
    PedalState pedal;
    pedal.ResetSetlists(2, 3);
    pedal.FollowSetlistWrite(0, 2 * 1, 105);    // setlist 0, slot 1: preset 105
    pedal.FollowSetlistWrite(0, 2 * 1 + 1, 12); // program 12
    pedal.FollowSetlistWrite(1, 2 * 2, 7);
    PresetChunk chunk;
    BuildSetlistChunk(pedal.SetlistTable(), chunk);
    PresetFileBytes file;
    WriteChunk(chunk, file);

    std::vector<std::uint8_t> expected;
    RecordChunk(expected, "setl",
                {{1, 2}, {2, 3},
                 {1000, 0}, {1001, 255}, {1020, 12}, {1021, 105}, {1040, 0}, {1041, 255},
                 {2000, 0}, {2001, 255}, {2020, 0}, {2021, 255}, {2040, 0}, {2041, 7}});
    EXPECT_EQ(file, expected);
}

TEST_F(SetlistFileTest, SetlistRecordsGoToThePedalWithinItsSetlists) {
    const simulator::Setlist before = Plugged->Pedal().SetlistAt(1);
    std::vector<std::uint8_t> bytes;
    RecordChunk(bytes, "setl",
                {{1, 99}, {2, 99},   // counts: not applied
                 {2041, 150},        // setlist 1, slot 2, preset 150
                 {2040, 17},         // its program
                 {2045, 3},          // field 5: passed over
                 {2061, 0xFF},       // slot 3 emptied
                 {2081, 200},        // not a preset number
                 {2101, 99},         // a factory preset the pedal does not have
                 {2121, 3},          // one it has
                 {2100, 129},        // not a program
                 {2400, 5},          // slot 20 of 20: beyond the pedal's slots
                 {14001, 5},         // setlist 13 of 13
                 {999, 5}});
    PresetFileReader reader(bytes);
    PresetChunkHeader header;
    ASSERT_TRUE(FindChunk(reader, presetfile::Tag("setl"), header));
    Plugged->Pedal().ClearLog();
    EXPECT_TRUE(ApplySetlistRecords(Process, reader, header));

    const simulator::Setlist after = Plugged->Pedal().SetlistAt(1);
    EXPECT_EQ(after.Presets[2], 150);
    EXPECT_EQ(after.Programs[2], 17);
    EXPECT_EQ(after.Presets[3], 0xFF);
    EXPECT_EQ(after.Presets[4], before.Presets[4]);
    EXPECT_EQ(after.Presets[5], before.Presets[5]);
    EXPECT_EQ(after.Presets[6], 3);
    EXPECT_EQ(after.Programs[5], before.Programs[5]);
    // Four writes, each a command and its data packet.
    int fromHost = 0;
    for (const simulator::LoggedReport& report : Plugged->Pedal().Log())
        fromHost += report.FromHost;
    EXPECT_EQ(fromHost, 8);
    // The model's setlists follow what the pedal took, and nothing else.
    EXPECT_EQ(Process.Pedal().SetlistTable()[1].Slots[2 * 2], 150);
    EXPECT_EQ(Process.Pedal().SetlistTable()[1].Slots[2 * 2 + 1], 17);
    EXPECT_EQ(Process.Pedal().SetlistTable()[1].Slots[2 * 5], before.Presets[5]);
}

TEST_F(SetlistFileTest, FailedSetlistWriteIsReported) {
    std::vector<std::uint8_t> bytes;
    RecordChunk(bytes, "setl", {{1001, 5}});
    PresetFileReader reader(bytes);
    PresetChunkHeader header;
    ASSERT_TRUE(FindChunk(reader, presetfile::Tag("setl"), header));
    Plugged->Pedal().FailOutputReports(100);
    EXPECT_FALSE(ApplySetlistRecords(Process, reader, header));
}
